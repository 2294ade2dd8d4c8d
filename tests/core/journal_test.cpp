// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's text, what the start-up makes of journals it cannot trust, the install folders
// it removes, and the finishing of journals after their operation.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "core/operations/journal.h"
#include "core/operations/recovery.h"
#include "core/platform/platform.h"
#include "forwarding_system.h"
#include "temp_tree.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// The byte E9 followed by a dot is not valid UTF-8, so these names cannot stand in the journal as
// plain JSON strings. The round trip has to give back the same bytes, because recovery looks the
// files up by these names.
TEST(JournalTextTest, ReadsBackWhatItWroteWhateverTheBytesOfTheNames) {
  const JournalRecord record{
      JournalOperation::kMove,
      "/home/player/Wyldrun",
      "/home/player/Wyldrun/backup",
      {{"dust.rcm", "dust.lab"}, {"caf\xe9.rcm", "caf\xe9.lab", "caf\xe9.itm"}}};
  const auto read = ParseJournal(JournalText(record));
  // ParseJournal gives either the record or a string with the reason it refused the text. The
  // reason is fetched only when the assertion fails, which matters because std::get throws if the
  // variant holds the other kind.
  ASSERT_TRUE(std::holds_alternative<JournalRecord>(read)) << std::get<std::string>(read);
  const JournalRecord& back = std::get<JournalRecord>(read);
  EXPECT_EQ(back.operation, record.operation);
  EXPECT_EQ(back.from, record.from);
  EXPECT_EQ(back.to, record.to);
  EXPECT_EQ(back.maps, record.maps);
  // A plain move has no map going the other way, so the count that a switch uses reads back as
  // zero.
  EXPECT_EQ(back.back, 0u);
}

// A switch's one journal: its last maps go the other way, which a reader that knows no such
// maps must not take for a plain move.
TEST(JournalTextTest, ReadsBackTheMapsOfASwitchThatGoTheOtherWay) {
  JournalRecord record{JournalOperation::kMove, "/g", "/b", {{"out.rcm"}, {"in.rcm", "in.lab"}}};
  // `back` counts maps from the end of the list. With 1, out.rcm goes from /g to /b, while in.rcm
  // and in.lab, the last map, go from /b to /g. The count also raises the version written to 3; a
  // text of version 2 that carries the count is refused as damaged.
  record.back = 1;
  const std::string text = JournalText(record);
  EXPECT_NE(text.find(R"("vexim-journal":3,)"), std::string::npos) << text;
  const auto read = ParseJournal(text);
  ASSERT_TRUE(std::holds_alternative<JournalRecord>(read)) << std::get<std::string>(read);
  EXPECT_EQ(std::get<JournalRecord>(read).maps, record.maps);
  EXPECT_EQ(std::get<JournalRecord>(read).back, 1u);
}

// A path from this system's root, with its own separator: the journal takes only absolute
// paths for the places in the Trash.
std::string Absolute(std::initializer_list<std::string_view> parts) {
#ifdef _WIN32
  std::string path = "C:";
#else
  std::string path;
#endif
  // The separator goes before each part, so the result starts at the root: with '/' as separator,
  // {"home", "player"} gives "/home/player". On Windows the same parts follow "C:".
  for (const std::string_view part : parts) {
    path += platform::kPathSeparator;
    path += part;
  }
  return path;
}

TEST(JournalTextTest, ReadsBackWhereTheTrashKeepsEachFileOfAReturn) {
  const std::string folder = Absolute({"home", "player", "Wyldrun"});
  const auto inTrash = [](std::string_view kind, std::string_view name) {
    return Absolute({"home", "player", ".local", "share", "Trash", kind, name});
  };
  const JournalRecord trash{JournalOperation::kTrash, folder, "", {{"a.rcm"}}};
  // `trashed` runs parallel to `maps`: trashed[0][0] is the place of a.lab and trashed[1][0] that
  // of the name with the raw byte. The Trash holds a.lab as a.lab-0001, so its place cannot be
  // worked out from the map's own file name and the journal has to carry it.
  const JournalRecord restore{
      JournalOperation::kRestore,
      "",
      folder,
      {{"a.lab", "a.rcm"}, {"caf\xe9.rcm"}},
      {{{inTrash("files", "a.lab-0001"), inTrash("info", "a.lab-0001.trashinfo")},
        {inTrash("files", "a.rcm"), inTrash("info", "a.rcm.trashinfo")}},
       {{inTrash("files", "caf\xe9.rcm"), inTrash("info", "caf\xe9.rcm.trashinfo")}}}};
  for (const JournalRecord& record : {trash, restore}) {
    const auto read = ParseJournal(JournalText(record));
    ASSERT_TRUE(std::holds_alternative<JournalRecord>(read)) << std::get<std::string>(read);
    const JournalRecord& back = std::get<JournalRecord>(read);
    EXPECT_EQ(back.operation, record.operation);
    EXPECT_EQ(back.from, record.from);
    EXPECT_EQ(back.to, record.to);
    EXPECT_EQ(back.maps, record.maps);
    // The sizes are asserted before anything is indexed, so a list read back too short ends the
    // test instead of reaching past its end. The record of the move to the Trash has no places, so
    // for it the loop below does not run.
    ASSERT_EQ(back.trashed.size(), record.trashed.size());
    for (std::size_t map = 0; map < record.trashed.size(); ++map) {
      ASSERT_EQ(back.trashed[map].size(), record.trashed[map].size());
      for (std::size_t file = 0; file < record.trashed[map].size(); ++file) {
        EXPECT_EQ(back.trashed[map][file].path, record.trashed[map][file].path);
        EXPECT_EQ(back.trashed[map][file].info, record.trashed[map][file].info);
      }
    }
  }
}

TEST(JournalTextTest, ReadsBackEachFileIdentityAndTheNotesAfterTheRecord) {
  JournalRecord record{
      JournalOperation::kInstall, "/g/vexim-install-1", "/g", {{"a.rcm", "a.lab"}, {"b.rcm"}}};
  // One list for each map and one entry for each file, in the order of `maps`. A file without a
  // known identity is kept as nullopt and has to read back as such, not as an identity of zeros.
  // The -4 shows that a negative number survives the text.
  record.stamps = {{platform::FileStamp{1, 2, 3, -4, 5}, std::nullopt}, {std::nullopt}};
  record.owner = 4242;
  const platform::FileStamp written{7, 8, 9, 10, 11};
  // Notes as an install adds them, the last one cut short by a crash.
  const std::string text = JournalText(record) + R"({"wrote": ["a.rcm", 7, 8, 9, 10, 11, 0]})" +
                           "\n" + R"({"placing": true})" + "\n" + R"({"wrote": ["b.r)";
  // The notes follow the record as lines of JSON of their own. The last one breaks off inside a
  // name and has no line end, which is what a crash in the middle of a write leaves, so it is
  // dropped and the rest still counts. A complete line that is no note makes the whole journal
  // damaged instead, as the table of bad texts shows.
  const auto read = ParseJournal(text);
  ASSERT_TRUE(std::holds_alternative<JournalRecord>(read)) << std::get<std::string>(read);
  const JournalRecord& back = std::get<JournalRecord>(read);
  EXPECT_EQ(back.maps, record.maps);
  ASSERT_EQ(back.stamps.size(), 2u);
  ASSERT_EQ(back.stamps[0].size(), 2u);
  ASSERT_TRUE(back.stamps[0][0]);
  EXPECT_EQ(back.stamps[0][0]->changed, 5);
  EXPECT_EQ(*back.stamps[0][0], *record.stamps[0][0]);
  EXPECT_FALSE(back.stamps[0][1]);
  EXPECT_EQ(back.owner, 4242);
  // One entry, for a.rcm: the cut note of "b.r" must not turn into a file that the install is said
  // to have written.
  ASSERT_EQ(back.written.size(), 1u);
  EXPECT_EQ(back.written[0].first, "a.rcm");
  EXPECT_EQ(back.written[0].second, written);
  EXPECT_TRUE(back.placing);
}

// One file name for the round trip, with the form it should take in the journal. `what` labels a
// failure, since the bytes themselves may not print.
struct NameCase {
  const char* what;
  std::string bytes;
  bool asText;  // written as a plain JSON string, not as hex
};

TEST(JournalTextTest, EveryNameIsReadBackAsItWasWritten) {
  // The cases sit on both sides of what counts as valid UTF-8: F4 8F BF BF is the last code point,
  // U+10FFFF, and stays a string, while F4 90 80 80 lies just above it and goes to hex. Overlong
  // forms and surrogates have the shape of UTF-8 but are not valid, so checking lead and
  // continuation bytes alone would let them through to the JSON writer.
  const NameCase cases[] = {
      {"ASCII", "plain.rcm", true},
      {"a control character", "tab\there.rcm", true},
      {"two-byte UTF-8", "caf\xc3\xa9.rcm", true},
      {"three-byte UTF-8", "\xe6\x97\xa5\xe6\x9c\xac.rcm", true},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80.rcm", true},
      {"the last code point", "\xf4\x8f\xbf\xbf.rcm", true},
      {"Latin-1", "caf\xe9.rcm", false},
      {"a stray continuation byte", "\x80.rcm", false},
      {"an overlong slash", "\xc0\xaf.rcm", false},
      {"an overlong three-byte form", "\xe0\x80\xaf.rcm", false},
      {"a surrogate", "\xed\xa0\x80.rcm", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80.rcm", false},
      {"a sequence cut by the next character", "\xe2\x82.rcm", false},
      {"a sequence cut by the end", "map.rcm\xe2\x82", false},
      {"a five-byte form", "\xf8\x88\x80\x80\x80.rcm", false},
      {"0xFF", "\xff.rcm", false},
  };
  for (const NameCase& name : cases) {
    SCOPED_TRACE(name.what);
    // The bytes stand both in the folder's path and in a file name, so the two ways a name enters
    // the journal are covered at once. "/backup" and other.lab stay plain, which shows that hex is
    // chosen string by string and does not disturb its neighbours.
    const JournalRecord record{
        JournalOperation::kMove, "/maps/" + name.bytes, "/backup", {{name.bytes, "other.lab"}}};
    std::string text;
    // The JSON writer throws on a string it does not take as UTF-8.
    ASSERT_NO_THROW(text = JournalText(record));
    // The word "hex" in quotes appears in the text exactly when some string was written as hex.
    // Valid UTF-8 must therefore leave none at all, and an invalid name at least one.
    EXPECT_EQ(text.find("\"hex\"") == std::string::npos, name.asText) << text;
    const auto parsed = ParseJournal(text);
    ASSERT_TRUE(std::holds_alternative<JournalRecord>(parsed)) << std::get<std::string>(parsed);
    const JournalRecord& back = std::get<JournalRecord>(parsed);
    EXPECT_EQ(back.from, record.from);
    EXPECT_EQ(back.to, record.to);
    EXPECT_EQ(back.maps, record.maps);
  }
}

// A journal text that has to be refused, with the exact reason ParseJournal must give for it.
struct BadText {
  const char* what;
  std::string text;
  std::string reason;
};

TEST(JournalTextTest, ATextThatCannotBeTrustedGivesItsReason) {
  // The fields of a sound move without the opening brace and the version, so that a case can put
  // its own version and count in front and close the brace itself. What such a case adds is then
  // the cause of its refusal.
  const std::string good =
      R"("operation": "move", "from": "/g", "to": "/b", "maps": [["a.rcm", "a.lab"]])";
  // The reasons tell apart a text that is no complete JSON, one without this program's version
  // field, one of a version other than 2 or 3, and one that is readable but contradicts itself. In
  // the last group, a count of 2 maps going back is refused because the record has a single map,
  // and an info path is refused unless it belongs to the Trash place of its file, since recovery
  // would otherwise act on a path outside the Trash.
  const std::vector<BadText> cases = {
      {"empty", "", "it is damaged or cut short"},
      {"cut short", R"({"vexim-journal": 2, "operation": "mo)", "it is damaged or cut short"},
      {"another program's", R"({"version": 1})", "it is not a journal of this program"},
      {"an older version", R"({"vexim-journal": 1, )" + good + "}",
       "it was written by another version of the program"},
      {"a newer version", R"({"vexim-journal": 4, )" + good + "}",
       "it was written by another version of the program"},
      {"maps going back in a journal of a version that knows none",
       R"({"vexim-journal": 2, "back": 1, )" + good + "}", "it is damaged"},
      {"a switch's version with no map going back", R"({"vexim-journal": 3, )" + good + "}",
       "it is damaged"},
      {"more maps going back than there are", R"({"vexim-journal": 3, "back": 2, )" + good + "}",
       "it is damaged"},
      {"maps going back from a delete",
       R"({"vexim-journal": 3, "back": 1, "operation": "delete", "from": "/g", "to": "", "maps": [["a.rcm"]]})",
       "it is damaged"},
      {"an operation not known",
       R"({"vexim-journal": 2, "operation": "rename", "from": "/g", "to": "/b", "maps": []})",
       "it names an operation this version does not know"},
      {"no maps", R"({"vexim-journal": 2, "operation": "move", "from": "/g", "to": "/b"})",
       "it is damaged"},
      {"a move with nowhere to go",
       R"({"vexim-journal": 2, "operation": "move", "from": "/g", "to": "", "maps": []})",
       "it is damaged"},
      {"a name reaching out of its folder",
       R"({"vexim-journal": 2, "operation": "delete", "from": "/g", "to": "", "maps": [["../../etc/passwd"]]})",
       "it is damaged"},
      {"a name that is no hex",
       R"({"vexim-journal": 2, "operation": "delete", "from": "/g", "to": "", "maps": [[{"hex": "zz"}]]})",
       "it is damaged"},
      {"a return from the Trash that says not where from",
       R"({"vexim-journal": 2, "operation": "restore", "from": "", "to": "/g", "maps": [["a.rcm"]]})",
       "it is damaged"},
      {"a return with a place for only some files",
       R"({"vexim-journal": 2, "operation": "restore", "from": "", "to": "/g", "maps": [["a.rcm", "a.lab"]], "trash": [[{"path": "/t/files/a.rcm", "info": "/t/info/a.rcm.trashinfo"}]]})",
       "it is damaged"},
      {"a return whose info is not beside its file",
       R"({"vexim-journal": 2, "operation": "restore", "from": "", "to": "/g", "maps": [["a.rcm"]], "trash": [[{"path": "/t/files/a.rcm", "info": "/home/player/.bashrc"}]]})",
       "it is damaged"},
      {"a move to the Trash from nowhere",
       R"({"vexim-journal": 2, "operation": "trash", "from": "", "to": "", "maps": [["a.rcm"]]})",
       "it is damaged"},
      {"an identity that is no number",
       R"({"vexim-journal": 2, "operation": "delete", "from": "/g", "to": "", "maps": [[["a.rcm", 1, 2, "3", 4, 5, 6]]]})",
       "it is damaged"},
      {"a whole note line that is no note",
       R"({"vexim-journal": 2, "operation": "install", "from": "/g/vexim-install-1", "to": "/g", "maps": [["a.rcm"]]})"
       "\n[1]\n",
       "it is damaged"},
      {"a note of a file written without its identity",
       R"({"vexim-journal": 2, "operation": "install", "from": "/g/vexim-install-1", "to": "/g", "maps": [["a.rcm"]]})"
       "\n{\"wrote\": \"a.rcm\"}\n",
       "it is damaged"},
  };
  for (const BadText& bad : cases) {
    const auto read = ParseJournal(bad.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << bad.what;
    EXPECT_EQ(std::get<std::string>(read), bad.reason) << bad.what;
  }
}

// Starts recovery on a disk laid out by hand as a crash would leave it. A test puts files into the
// game and backup folders of one tree, writes journals into the state folder of another, calls
// Recover and compares what is left on both sides. The state folder is a tree of its own, so
// journals never mix with the files being compared.
class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() : state(stateTree.Path("state")) {
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
  }

  // Called more than once in a test, so making the folder again has to be harmless. The number in
  // the journal's name matters where a test expects problems in a certain order.
  void WriteJournal(const std::string& name, const std::string& text) {
    stateTree.MakeFolder("state/vexim");
    stateTree.Write("state/vexim/" + name, text);
  }
  // The record with the identity each of its files has now in `folder`, as the operation took
  // it there.
  JournalRecord Stamped(JournalRecord record, const std::string& folder) const {
    // The identities are read from the disk at this moment, so this has to run while the files
    // still lie in `folder`, before a test moves any of them to play the half-done operation.
    auto directory = platform::NativeSystem().OpenDirectory(tree.Path(folder));
    record.stamps.clear();
    for (const std::vector<std::string>& files : record.maps) {
      // An empty list is started for each map before its files are added, which keeps stamps[m][f]
      // in step with maps[m][f].
      record.stamps.emplace_back();
      for (const std::string& name : files) {
        record.stamps.back().push_back(directory->Stamp(name));
      }
    }
    return record;
  }
  RecoveryReport Recover() {
    return RecoverUnfinishedWork(platform::NativeSystem(),
                                 {tree.Path("game"), tree.Path("backup")});
  }

  TempTree tree;
  TempTree stateTree;
  ScopedStateFolder state;
};

// Nothing is done on a guess: the journal stays for a later look, and the user is told.
TEST_F(RecoveryTest, AJournalThatCannotBeTrustedIsLeftAloneAndReported) {
  tree.WriteAll("game", {{"split.rcm", "descriptor"}});
  tree.WriteAll("backup", {{"split.lab", "lab"}});
  // The folder "nowhere" was never made, so this journal reads well but its target cannot be
  // opened. The second journal fails earlier, on its version. The problems are expected in the
  // order of the journals' names.
  const JournalRecord gone{JournalOperation::kMove,
                           tree.Path("game"),
                           tree.Path("nowhere"),
                           {{"split.rcm", "split.lab"}}};
  WriteJournal("operation-1.journal", JournalText(gone));
  WriteJournal("operation-2.journal", R"({"vexim-journal": 7})");

  const RecoveryReport report = Recover();

  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_NE(report.problems[0].find("cannot be opened"), std::string::npos) << report.problems[0];
  EXPECT_NE(report.problems[1].find("another version"), std::string::npos) << report.problems[1];
  EXPECT_EQ(report.finished, std::vector<std::string>{});
  EXPECT_TRUE(Exists(stateTree.Path("state/vexim/operation-1.journal")));
  EXPECT_TRUE(Exists(stateTree.Path("state/vexim/operation-2.journal")));
  EXPECT_EQ(Snapshot(tree.Path("game")), (Files{{"split.rcm", "descriptor"}}));
  EXPECT_EQ(Snapshot(tree.Path("backup")), (Files{{"split.lab", "lab"}}));
  EXPECT_NE(RecoveryText(report).find("left alone"), std::string::npos);
}

TEST_F(RecoveryTest, AMapSplitByAMoveGoesWholeWhereItWasGoingOrBackWhereANameIsTaken) {
  // The files as the move took them, all in the game folder; then it moved some.
  tree.WriteAll("game", {{"dust.rcm", "dust"},
                         {"dust.lab", "dust lab"},
                         {"mesa.rcm", "mesa"},
                         {"mesa.lab", "mesa lab"},
                         {"mesa.itm", "mesa itm"}});
  const JournalRecord move =
      Stamped({JournalOperation::kMove,
               tree.Path("game"),
               tree.Path("backup"),
               {{"dust.rcm", "dust.lab"}, {"mesa.rcm", "mesa.lab", "mesa.itm"}}},
              "game");
  // A rename keeps a file's identity, so the files now in the backup folder still match the stamps
  // taken in the game folder. The mesa.lab written there afterwards does not, and that is how
  // recovery can tell it from the map's own file.
  for (const char* name : {"dust.lab", "mesa.itm"}) {
    ASSERT_EQ(std::rename(tree.Path("game/" + std::string(name)).c_str(),
                          tree.Path("backup/" + std::string(name)).c_str()),
              0);
  }
  // mesa.itm went over before the move met mesa.lab taken; dust was halfway.
  tree.WriteAll("backup", {{"mesa.lab", "someone else's"}});
  WriteJournal("operation-1.journal", JournalText(move));

  const RecoveryReport report = Recover();

  EXPECT_EQ(report.problems, std::vector<std::string>{});
  // The dust.rcm still in the game folder finds its name free in the backup folder, so dust is
  // completed forward. For mesa the name mesa.lab is taken there by another file, so the whole map
  // turns round: mesa.itm comes back to join mesa.rcm and mesa.lab, and the stranger's file stays
  // untouched.
  EXPECT_EQ(Snapshot(tree.Path("game")),
            (Files{{"mesa.itm", "mesa itm"}, {"mesa.lab", "mesa lab"}, {"mesa.rcm", "mesa"}}));
  EXPECT_EQ(
      Snapshot(tree.Path("backup")),
      (Files{{"dust.lab", "dust lab"}, {"dust.rcm", "dust"}, {"mesa.lab", "someone else's"}}));
  EXPECT_FALSE(Exists(stateTree.Path("state/vexim/operation-1.journal")));
  EXPECT_NE(RecoveryText(report).find("1 map went back"), std::string::npos)
      << RecoveryText(report);
}

// A switch stopped dead while its maps were coming in: the map going out is all over, the one
// coming in halfway. Under one journal whose last map goes the other way, or under two, the
// first done but not yet finished (written from lists a switch could not trust): each map goes
// its own way, whichever journal comes first.
TEST_F(RecoveryTest, EachMapOfASwitchGoesItsOwnWayUnderOneJournalOrTwo) {
  for (const bool oneJournal : {true, false}) {
    SCOPED_TRACE(oneJournal ? "one journal" : "two journals");
    tree.WriteAll("game", {{"gone.rcm", "gone"}, {"gone.lab", "gone lab"}});
    tree.WriteAll("backup", {{"come.rcm", "come"}, {"come.lab", "come lab"}});
    JournalRecord out = Stamped({JournalOperation::kMove,
                                 tree.Path("game"),
                                 tree.Path("backup"),
                                 {{"gone.rcm", "gone.lab"}}},
                                "game");
    const JournalRecord in = Stamped({JournalOperation::kMove,
                                      tree.Path("backup"),
                                      tree.Path("game"),
                                      {{"come.rcm", "come.lab"}}},
                                     "backup");
    // Both files of the map going out have arrived, but of the one coming in only come.lab has;
    // come.rcm is still in the backup folder.
    for (const auto& [name, from, to] : {std::tuple{"gone.rcm", "game", "backup"},
                                         {"gone.lab", "game", "backup"},
                                         {"come.lab", "backup", "game"}}) {
      ASSERT_EQ(std::rename(tree.Path(std::string(from) + "/" + name).c_str(),
                            tree.Path(std::string(to) + "/" + name).c_str()),
                0);
    }
    if (oneJournal) {
      // The record runs from game to backup, so the map coming in has to be the last one and be
      // counted in `back` to be read as going from backup to game. Its stamps are added along with
      // it, or they would no longer line up with the maps.
      out.maps.push_back(in.maps[0]);
      out.stamps.push_back(in.stamps[0]);
      out.back = 1;
      WriteJournal("operation-1.journal", JournalText(out));
    } else {
      WriteJournal("operation-1.journal", JournalText(out));
      WriteJournal("operation-2.journal", JournalText(in));
    }

    const RecoveryReport report = Recover();

    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_EQ(Snapshot(tree.Path("game")), (Files{{"come.lab", "come lab"}, {"come.rcm", "come"}}));
    EXPECT_EQ(Snapshot(tree.Path("backup")),
              (Files{{"gone.lab", "gone lab"}, {"gone.rcm", "gone"}}));
    EXPECT_FALSE(Exists(stateTree.Path("state/vexim/operation-1.journal")));
    EXPECT_FALSE(Exists(stateTree.Path("state/vexim/operation-2.journal")));
    if (oneJournal) {
      EXPECT_NE(
          RecoveryText(report).find("A switch of 1 map into " + tree.Path("backup") +
                                    " and 1 map into " + tree.Path("game") + " was finished."),
          std::string::npos)
          << RecoveryText(report);
    }
    // Empties both folders, so that the second pass starts from the same files and is not met by
    // names left over from the first.
    for (const char* folder : {"game", "backup"}) {
      for (const auto& [name, bytes] : Snapshot(tree.Path(folder))) {
        std::filesystem::remove(tree.Path(std::string(folder) + "/" + name));
      }
    }
  }
}

// An install's folder is the program's own by its name and the marker inside, never by the
// name alone; without a journal nothing tells which of its files the install wrote, so only an
// empty one goes.
TEST_F(RecoveryTest, LeftoverInstallFoldersGoOnlyWithTheirMarkerAndNothingElse) {
  // Three folders, three outcomes. The first has the marker but also a file that no journal
  // explains, so it stays and is reported. The second lacks the marker, so it stays without a
  // word. The third holds the marker alone and is removed, which is the one finished item expected
  // below.
  tree.WriteAll("game/vexim-install-0123abcd", {{".vexim-install", ""}, {"half.lab", "half"}});
  tree.WriteAll("game/vexim-install-notours", {{"keep.txt", "the player's"}});
  tree.WriteAll("backup/vexim-install-4567", {{".vexim-install", ""}});

  const RecoveryReport report = Recover();

  EXPECT_EQ(report.finished.size(), 1u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find(tree.Path("game/vexim-install-0123abcd")), std::string::npos)
      << report.problems[0];
  EXPECT_EQ(Snapshot(tree.Path("game/vexim-install-0123abcd")),
            (Files{{".vexim-install", ""}, {"half.lab", "half"}}));
  EXPECT_EQ(Snapshot(tree.Path("game/vexim-install-notours")),
            (Files{{"keep.txt", "the player's"}}));
  EXPECT_EQ(Snapshot(tree.Path("backup")), Files{});
}

// With no journal and no install folder the report is empty and its text is the empty string, so a
// caller has nothing to show after an ordinary start.
TEST_F(RecoveryTest, NothingLeftBehindMeansNothingToSay) {
  const RecoveryReport report = Recover();
  EXPECT_TRUE(report.Empty());
  EXPECT_EQ(RecoveryText(report), "");
}

// Holds every folder sync until it is let go.
class GatedSystem final : public ForwardingSystem {
 public:
  GatedSystem() : ForwardingSystem(platform::NativeSystem()) {}

  bool SyncDirectory(const std::string& path) override {
    std::unique_lock lock(mutex_);
    // The condition is checked again after each wake-up, so a spurious one does not let a sync
    // through.
    opened_.wait(lock, [this] { return open_; });
    // The lock is given up before the real sync, so a slow disk does not hold up a test that calls
    // Open or Close meanwhile.
    lock.unlock();
    return ForwardingSystem::SyncDirectory(path);
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Wakes every waiting thread, since more than one sync may be held at the gate. Close needs no
    // such call: it holds back later syncs and does not stop one that has already passed.
    opened_.notify_all();
  }
  void Close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
};

// Begins and ends real journals and looks at the state folder in between to see which are still
// there. The maps they name have no files on disk; the folders exist because finishing a journal
// syncs them.
class JournalFinisherTest : public ::testing::Test {
 protected:
  JournalFinisherTest() : state(stateTree.Path("state")) {
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
  }
  JournalRecord Move(const std::string& file) const {
    return {JournalOperation::kMove, tree.Path("game"), tree.Path("backup"), {{file}}};
  }
  // The journals in the state folder, by the files they name.
  std::vector<std::vector<std::vector<std::string>>> Journals() const {
    std::vector<std::vector<std::vector<std::string>>> journals;
    const std::string folder = stateTree.Path("state/vexim");
    for (const auto& [name, text] : Snapshot(folder)) {
      // Other files in the folder are passed over. A journal that cannot be read is listed as
      // "unreadable", so it shows up in a comparison instead of being missed.
      if (name.ends_with(kJournalExtension)) {
        const auto read = ParseJournal(text);
        journals.push_back(std::holds_alternative<JournalRecord>(read)
                               ? std::get<JournalRecord>(read).maps
                               : std::vector<std::vector<std::string>>{{"unreadable"}});
      }
    }
    return journals;
  }
  using Named = std::vector<std::vector<std::vector<std::string>>>;

  TempTree tree;
  TempTree stateTree;
  ScopedStateFolder state;
};

// The operation returns before the syncs; its journal stays until they are done, and the next
// operation on that map (a file of its key in any case) is journaled only after it has gone, so
// that a crash never leaves two journals of one map.
TEST_F(JournalFinisherTest, InTheBackgroundAJournalStaysUntilItsFoldersAreSyncedAndTheNextWaits) {
  // Declared outside the block so that it outlives the finisher, whose background work still calls
  // it while the block is being left.
  GatedSystem system;
  {
    JournalFinisher finisher(true);
    auto first = Journal::Begin(system, Move("a.lab"), finisher);
    ASSERT_NE(first, nullptr);
    // The gate closes after the first journal was begun and before it is handed over. Closed any
    // later, the finisher could have synced and removed the journal before the next check looked.
    system.Close();
    first.reset();  // the operation returns: its finish is handed over
    EXPECT_EQ(Journals(), (Named{{{"a.lab"}}}));

    std::unique_ptr<Journal> second;
    // Begin has to wait here, so it runs on its own thread: called from this one, it would never
    // return, as the gate is opened further down by this same thread. A.rcm and a.lab share the
    // key "A", which makes them files of one map.
    std::thread next([&] { second = Journal::Begin(system, Move("A.rcm"), finisher); });
    // Gives a Begin that does not wait the time to show its journal. A Begin that waits leaves the
    // list as it is however long this takes, so a slow machine cannot make the test fail. The
    // check is an EXPECT because an ASSERT would return with the thread unjoined, and that ends
    // the whole process.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Journals(), (Named{{{"a.lab"}}}))
        << "the map's next journal was begun while its first was not finished";
    system.Open();
    next.join();
    ASSERT_NE(second, nullptr);
    // Once the gate is open, the first journal is finished and removed, and the waiting Begin
    // writes its own. The join comes first, so `second` is read only after the other thread has
    // set it.
    EXPECT_EQ(Journals(), (Named{{{"A.rcm"}}}));

    // The second journal is handed over while its sync is held, then the gate opens before the
    // block ends. Left closed, it would keep the finisher from completing its work on the way out.
    system.Close();
    second.reset();
    system.Open();
    // The finisher goes with the library, having finished what it was given.
  }
  EXPECT_TRUE(Journals().empty());
}

// A set's maps going out and its maps coming in: the second journal names other maps, and is
// begun while the first is still being finished. Until then a crash leaves both, each of which
// recovery finishes on its own.
TEST_F(JournalFinisherTest, AJournalOfOtherMapsIsBegunWhileTheLastIsStillBeingFinished) {
  GatedSystem system;
  {
    JournalFinisher finisher(true);
    auto first = Journal::Begin(system, Move("a.lab"), finisher);
    ASSERT_NE(first, nullptr);
    system.Close();
    first.reset();

    std::unique_ptr<Journal> second;
    std::thread next([&] { second = Journal::Begin(system, Move("b.lab"), finisher); });
    // Were it waiting for the first, it would wait for good: the gate stays closed.
    for (int tries = 0; tries < 500 && Journals().size() < 2; ++tries) {
      // Looks again every 10 ms, up to 500 times, so about five seconds at most, and stops as soon
      // as both journals are there.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Journals(), (Named{{{"a.lab"}}, {{"b.lab"}}}));
    system.Open();
    next.join();
    ASSERT_NE(second, nullptr);
    // Hands over the second journal while the finisher still exists, so that leaving the block
    // finishes this one too and the folder is empty afterwards.
    second.reset();
  }
  EXPECT_TRUE(Journals().empty());
}

TEST(JournalKeysTest, AJournalIsKnownByTheKeysOfItsFilesInOneCase) {
  // A key is the name up to its last dot, in capitals: Dust.rcm and dust.LAB fall together as
  // DUST, noDot is taken whole, and two.dots.txt loses just .txt. Four files thus give three keys.
  // Journals are compared by these keys, which is why a map's next operation waits even if it
  // names another of its files in another case.
  const JournalRecord record{
      JournalOperation::kMove, "g", "b", {{"Dust.rcm", "dust.LAB"}, {"noDot", "two.dots.txt"}}};
  EXPECT_EQ(KeysOf(record), (JournalKeys{"DUST", "NODOT", "TWO.DOTS"}));
}

TEST_F(JournalFinisherTest, AtOnceTheJournalIsGoneWhenTheOperationReturns) {
  // Made without the flag, the finisher works in the caller's thread: the reset below returns only
  // when the journal has been finished and removed, so no waiting is needed before the check.
  JournalFinisher finisher;
  auto journal = Journal::Begin(platform::NativeSystem(), Move("a.lab"), finisher);
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(Journals().size(), 1U);
  journal.reset();
  EXPECT_TRUE(Journals().empty());
}

}  // namespace
}  // namespace vexim::testing
