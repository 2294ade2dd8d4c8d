// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notes_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/platform/platform.h"
#include "temp_tree.h"

namespace vexim {
namespace {

using testing::Exists;
using testing::ReadWhole;
using testing::TempTree;
using Outcome = NotesDatabase::Opening::Outcome;

// Each test works on one SQLite file in a temporary tree of its own. Nothing makes the folders
// above that file beforehand, so in the tests that do not make them NotesDatabase::Open has to.
// Calling Open twice gives two separate connections to the same file, which is how a test plays
// two windows or a second start of the program.
class NotesDatabaseTest : public ::testing::Test {
 protected:
  std::unique_ptr<NotesDatabase> Open(NotesDatabase::Opening* seen = nullptr) {
    NotesDatabase::Opening opening;
    // The opening is filled in even when no database comes back, so a test that expects a refusal
    // passes `seen` and reads the outcome and message from it.
    auto database = NotesDatabase::Open(platform::NativeSystem(), path_, opening);
    if (seen != nullptr) {
      *seen = opening;
    }
    return database;
  }

  // The schema version in the file, read by SQLite itself.
  int FileVersion() {
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    // A file that cannot be opened or read yields no row and so -1, while an empty database
    // answers 0, SQLite's default. Neither can pass for a version a test has written.
    const int version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    // The statement has to go before the connection: sqlite3_close refuses to close while a
    // statement is still unfinalized.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
  }

  // Declared before path_, whose initializer already asks the tree for a path.
  TempTree tree_;
  std::string path_ = tree_.Path("data/vexim/library.sqlite3");
};

TEST_F(NotesDatabaseTest, MakesTheSchemaInANewOrEmptyFile) {
  for (const bool emptyFileFirst : {false, true}) {
    SCOPED_TRACE(emptyFileFirst ? "an empty file" : "no file");
    // The second round must not find the database of the first. The first round's connection is
    // gone by then, as it lives inside the loop body.
    std::filesystem::remove_all(tree_.Path("data"));
    if (emptyFileFirst) {
      tree_.MakeFolder("data/vexim");
      tree_.Write("data/vexim/library.sqlite3", "");
    }
    NotesDatabase::Opening opening;
    auto database = Open(&opening);
    ASSERT_NE(database, nullptr) << opening.message;
    EXPECT_EQ(opening.outcome, Outcome::kOpened);
    EXPECT_TRUE(database->SetNote("DUST", "ctf"));
    // The connection is let go first, so that the version read next is what a finished session
    // leaves behind.
    database.reset();
    EXPECT_EQ(FileVersion(), NotesDatabase::kSchemaVersion);
    // Opened again, the file is taken as it is.
    database = Open();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->ReadAll()->at("DUST").note, "ctf");
  }
}

TEST_F(NotesDatabaseTest, LeavesTheFileOfANewerVersionAlone) {
  {
    // The inner block closes this connection before the version is changed and the bytes are read.
    // A connection still open could write to the file later and spoil the comparison.
    auto database = Open();
    ASSERT_NE(database, nullptr);
    database->SetNote("DUST", "mine");
  }
  sqlite3* db = nullptr;
  sqlite3_open(path_.c_str(), &db);
  // 99 stands for a schema later than kSchemaVersion; SQLite itself gives the number no meaning.
  sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The whole file is compared, not only its version, so that a single changed byte in the notes
  // would show as well.
  const std::string before = ReadWhole(path_);

  NotesDatabase::Opening opening;
  EXPECT_EQ(Open(&opening), nullptr);
  EXPECT_EQ(opening.outcome, Outcome::kUnavailable);
  EXPECT_NE(opening.message.find("newer version of Vexim"), std::string::npos) << opening.message;
  EXPECT_EQ(ReadWhole(path_), before);
  EXPECT_EQ(FileVersion(), 99);
}

TEST_F(NotesDatabaseTest, PutsADamagedFileAsideAndStartsAfresh) {
  // 8192 bytes of 'x' lack the header every SQLite database starts with, so SQLite can open the
  // path but cannot read it as a database.
  const std::string damaged(8192, 'x');
  tree_.MakeFolder("data/vexim");
  tree_.Write("data/vexim/library.sqlite3", damaged);
  // The write-ahead log belongs to the damaged file and has to be put aside with it, under the
  // same new name plus "-wal". Left behind, it would lie beside the fresh database as if it were
  // that one's log.
  tree_.Write("data/vexim/library.sqlite3-wal", "log");

  NotesDatabase::Opening opening;
  auto database = Open(&opening);
  ASSERT_NE(database, nullptr) << opening.message;
  EXPECT_EQ(opening.outcome, Outcome::kStartedAfresh);
  ASSERT_FALSE(opening.movedTo.empty());
  EXPECT_NE(opening.movedTo.find("library.damaged-"), std::string::npos) << opening.movedTo;
  EXPECT_EQ(ReadWhole(opening.movedTo), damaged);
  EXPECT_EQ(ReadWhole(opening.movedTo + "-wal"), "log");
  EXPECT_TRUE(database->SetFavourite(std::vector<std::string>{"DUST"}, true));
  EXPECT_TRUE(database->ReadAll()->at("DUST").favourite);

  // Damaged again within the same second: the first one put aside stays as it is.
  database.reset();
  // Kept in a variable of its own because the next Open overwrites `opening`.
  const std::string first = opening.movedTo;
  // Whatever the fresh database left beside itself is cleared, so that only the main file is
  // damaged this time. Removing a file that is not there is no error.
  std::filesystem::remove(path_ + "-wal");
  std::filesystem::remove(path_ + "-shm");
  tree_.Write("data/vexim/library.sqlite3", std::string(8192, 'y'));
  ASSERT_NE(Open(&opening), nullptr);
  EXPECT_NE(opening.movedTo, first);
  EXPECT_EQ(ReadWhole(first), damaged);
}

TEST_F(NotesDatabaseTest, SaysWhyItCannotOpen) {
  // With a plain file named "data", the folder data/vexim cannot be made, so opening fails before
  // there is a database at all. The file in the way must be left with its bytes unchanged.
  tree_.Write("data", "a file where the folder should be");
  NotesDatabase::Opening opening;
  EXPECT_EQ(Open(&opening), nullptr);
  EXPECT_EQ(opening.outcome, Outcome::kUnavailable);
  EXPECT_FALSE(opening.message.empty());
  EXPECT_EQ(ReadWhole(tree_.Path("data")), "a file where the folder should be");
}

TEST_F(NotesDatabaseTest, KeepsWhatThePlayerGave) {
  auto database = Open();
  ASSERT_NE(database, nullptr);
  const std::string odd = "\xff\xfe" "ODD";  // a key as a folder may name it: no UTF-8
  const std::vector<std::string> maps = {"DUST", "MESA", odd};

  ASSERT_TRUE(database->ChangeTags(maps, std::vector<std::string>{"lan", "2v2"}, {}));
  // Tags match whatever the case of their ASCII letters. DUST has lan and 2v2: adding LAN finds
  // lan and keeps the older spelling, big goes to the end, and taking 2V2 removes 2v2, which
  // leaves lan, big.
  ASSERT_TRUE(database->ChangeTags(std::vector<std::string>{"DUST"},
                                   std::vector<std::string>{"LAN", "big"},
                                   std::vector<std::string>{"2V2"}));
  ASSERT_TRUE(database->SetFavourite(std::vector<std::string>{"MESA"}, true));
  // The quotes and the SQL in this note would end or change a statement pasted together from text.
  // The note has to come back byte for byte, under a key that is no valid UTF-8.
  ASSERT_TRUE(database->SetNote(odd, "ctf; \"quoted\"'); DROP TABLE maps; --"));
  // Taking a tag from a map the library never knew makes no entry for it.
  ASSERT_TRUE(database->ChangeTags(std::vector<std::string>{"NEW"}, {},
                                   std::vector<std::string>{"lan"}));

  const auto notes = database->ReadAll();
  ASSERT_TRUE(notes);
  // DUST, MESA and the odd key; NEW is not among them.
  EXPECT_EQ(notes->size(), 3u);
  EXPECT_EQ(notes->at("DUST").tags, (std::vector<std::string>{"lan", "big"}));
  EXPECT_EQ(notes->at("MESA").tags, (std::vector<std::string>{"lan", "2v2"}));
  EXPECT_TRUE(notes->at("MESA").favourite);
  EXPECT_FALSE(notes->at("DUST").favourite);
  EXPECT_EQ(notes->at(odd).note, "ctf; \"quoted\"'); DROP TABLE maps; --");

  // Restore gives back exactly what was, dates aside.
  MapNotes before = notes->at("DUST");
  // The tag and the star added here are what Restore has to take away again. Putting back only
  // what is missing would leave both in place.
  ASSERT_TRUE(database->ChangeTags(std::vector<std::string>{"DUST"},
                                   std::vector<std::string>{"new"}, {}));
  ASSERT_TRUE(database->SetFavourite(std::vector<std::string>{"DUST"}, true));
  ASSERT_TRUE(database->Restore({{"DUST", before}}));
  EXPECT_EQ(database->ReadAll()->at("DUST"), before);
}

TEST_F(NotesDatabaseTest, NotesWhenAMapCameAndWhenItWasPlayed) {
  auto database = Open();
  ASSERT_NE(database, nullptr);
  const std::vector<std::pair<std::string, std::int64_t>> seen = {{"DUST", 1000}, {"MESA", 2000}};
  ASSERT_TRUE(database->NoteFirstSeen(seen));
  // Seen again later: the first date stays. Installed again: it came again.
  const std::vector<std::pair<std::string, std::int64_t>> later = {{"DUST", 5000}};
  ASSERT_TRUE(database->NoteFirstSeen(later));
  ASSERT_TRUE(database->NoteInstalled(std::vector<std::string>{"MESA"}, 7000));
  ASSERT_TRUE(database->NotePlayed("DUST", 8000));
  ASSERT_TRUE(database->NotePlayed("DUST", 9000));

  const auto notes = database->ReadAll();
  // DUST was seen at 1000 and again at 5000, and the first stays. MESA was seen at 2000 but
  // installed at 7000, and the install wins. Two plays of DUST leave the later time, 9000, and a
  // count of 2.
  EXPECT_EQ(notes->at("DUST").added, 1000);
  EXPECT_EQ(notes->at("MESA").added, 7000);
  EXPECT_EQ(notes->at("DUST").lastPlayed, 9000);
  EXPECT_EQ(notes->at("DUST").timesPlayed, 2);
  EXPECT_EQ(notes->at("MESA").timesPlayed, 0);
  // Dates and play counts are noted by the program, so by themselves they do not count as
  // something the player gave.
  EXPECT_FALSE(notes->at("DUST").HasPlayersOwn());
}

TEST_F(NotesDatabaseTest, FindsAMapAgainByItsContent) {
  auto database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_TRUE(database->SetNote("DUST", "the old name"));
  ASSERT_TRUE(database->ChangeTags(std::vector<std::string>{"DUST"},
                                   std::vector<std::string>{"lan"}, {}));
  const std::vector<std::pair<std::string, std::string>> contents = {{"DUST", "c1"},
                                                                     {"OTHER", "c1"}};
  ASSERT_TRUE(database->NoteContent(contents));
  // Of two maps of one content, the one with notes.
  EXPECT_EQ(database->KeyOfContent("c1"), "DUST");
  EXPECT_EQ(database->KeyOfContent("c2"), std::nullopt);

  ASSERT_TRUE(database->CarryNotes("DUST", "DUSTBOWL2"));
  auto notes = database->ReadAll();
  EXPECT_EQ(notes->at("DUSTBOWL2").note, "the old name");
  EXPECT_EQ(notes->at("DUSTBOWL2").tags, std::vector<std::string>{"lan"});
  // A map with notes of its own keeps them.
  ASSERT_TRUE(database->SetNote("MINE", "mine"));
  ASSERT_TRUE(database->CarryNotes("DUST", "MINE"));
  EXPECT_EQ(database->ReadAll()->at("MINE").note, "mine");
  // Carrying is not a merge: MINE has a note but no tags, and still it does not get DUST's tag
  // lan.
  EXPECT_TRUE(database->ReadAll()->at("MINE").tags.empty());
}

// A set's notes are added to the player's, many maps at once: nothing the player has is taken
// away or changed, and a map the library never knew is noted.
TEST_F(NotesDatabaseTest, AddsNotesToManyMapsInOneGoWithoutTakingAnyAway) {
  auto database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_TRUE(database->SetNote("DUST", "mine"));
  ASSERT_TRUE(database->ChangeTags(std::vector<std::string>{"DUST"},
                                   std::vector<std::string>{"ctf", "lan"}, {}));
  ASSERT_TRUE(database->SetFavourite(std::vector<std::string>{"MESA"}, true));
  ASSERT_TRUE(database->NoteFirstSeen(
      std::vector<std::pair<std::string, std::int64_t>>{{"DUST", 1000}, {"MESA", 2000}}));
  const auto before = database->ReadAll();

  MapNotes dust;
  // LAN is the lan DUST already has, so only 2v2 is new and goes after the player's own tags: ctf,
  // lan, 2v2. The note is dropped because DUST has one.
  dust.tags = {"LAN", "2v2"};
  dust.note = "not the set's to give";
  MapNotes mesa;  // neither tags nor a star: the star it has stays
  MapNotes fresh;
  fresh.favourite = true;
  fresh.tags = {"new"};
  ASSERT_TRUE(database->AddNotes({{"DUST", dust}, {"MESA", mesa}, {"FRESH", fresh}}))
      << database->LastError();

  const auto notes = database->ReadAll();
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->at("DUST").tags, (std::vector<std::string>{"ctf", "lan", "2v2"}));
  EXPECT_EQ(notes->at("DUST").note, "mine");
  EXPECT_FALSE(notes->at("DUST").favourite);
  EXPECT_EQ(notes->at("DUST").added, 1000);
  // The whole entry is compared, so an empty set of notes may change neither the star nor the date
  // 2000.
  EXPECT_EQ(notes->at("MESA"), before->at("MESA"));
  EXPECT_TRUE(notes->at("FRESH").favourite);
  EXPECT_EQ(notes->at("FRESH").tags, std::vector<std::string>{"new"});

  // One transaction: a map that cannot be written leaves the others as they were.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  // A trigger is stored in the database file, so it also fires for the connection under test,
  // although another one made it. It refuses just the tag named bad, which makes one map fail in
  // the middle of a call.
  ASSERT_EQ(sqlite3_exec(holder,
                         "CREATE TRIGGER refuse BEFORE INSERT ON tags WHEN NEW.name = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(holder);
  MapNotes good;
  good.favourite = true;
  good.tags = {"good"};
  MapNotes bad;
  bad.tags = {"bad"};
  // DUST is listed ahead of the map that fails. Its star and its tag good must be undone with the
  // rest, so the notes read afterwards equal those read before the trigger was made.
  EXPECT_FALSE(database->AddNotes({{"DUST", good}, {"MESA", bad}}));
  EXPECT_EQ(database->ReadAll(), notes);
}

TEST_F(NotesDatabaseTest, TwoWindowsWriteAtOnce) {
  auto first = Open();
  auto second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(first->ReadAll());
  // Changes are judged against this connection's last ReadAll: none right after it, some once the
  // other window has written, none again after the next ReadAll.
  EXPECT_FALSE(first->ChangedElsewhere());

  // Each writes while the other holds the library for a moment: the one that comes second
  // waits for the first, and neither loses what it wrote.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so both
  // writers below start against a library that is held.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([holder] {
    // This has to stay shorter than the time a connection waits for the lock, or the first writes
    // would fail instead of waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  });
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(second->ChangeTags(std::vector<std::string>{"M" + std::to_string(i)},
                                     std::vector<std::string>{"second"}, {}))
          << second->LastError();
    }
  });
  for (int i = 0; i < 50; ++i) {
    // Both threads write to the same fifty keys, each with its own tag. If one read a map's tags
    // and then wrote over what the other had added meanwhile, a tag would be missing at the end.
    EXPECT_TRUE(first->ChangeTags(std::vector<std::string>{"M" + std::to_string(i)},
                                  std::vector<std::string>{"first"}, {}))
        << first->LastError();
  }
  // Both threads have to end before the notes are judged, and `holder` may be closed only after
  // the release thread has used it for its COMMIT.
  other.join();
  release.join();
  sqlite3_close(holder);

  EXPECT_TRUE(first->ChangedElsewhere());
  const auto notes = first->ReadAll();
  ASSERT_TRUE(notes);
  // Fifty entries, not a hundred: M0 to M49 are shared, and each one carries both first and
  // second.
  ASSERT_EQ(notes->size(), 50u);
  for (const auto& [key, map] : *notes) {
    EXPECT_EQ(map.tags.size(), 2u) << key;
  }
  EXPECT_FALSE(first->ChangedElsewhere());
}

TEST_F(NotesDatabaseTest, KeepsItsOwnSettings) {
  auto database = Open();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->Setting("order"), std::nullopt);
  ASSERT_TRUE(database->SetSetting("order", "added"));
  // Setting a name again replaces its value; a name never set gives no value rather than an empty
  // one.
  ASSERT_TRUE(database->SetSetting("order", "setup"));
  EXPECT_EQ(database->Setting("order"), "setup");
}

}  // namespace
}  // namespace vexim
