// SPDX-License-Identifier: GPL-3.0-or-later
// Switching the game folder to a map set: matching maps by content, the plan, the switch and
// its undo, the hash cache between looks and between runs, and the set made of the game folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/encoding.h"
#include "core/operations/history.h"
#include "core/operations/undo.h"
#include "core/operations/version_shelf.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_plan.h"
#include "core/text.h"
#include "counting_system.h"
#include "forwarding_system.h"
#include "library_fixture.h"
#include "map_set_support.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

Files MapFiles(const std::string& stem, const std::string& level, const std::string& lab = "") {
  return {{stem + ".rcm", Descriptor(level)}, {stem + ".lab", lab.empty() ? stem + " lab" : lab}};
}

void WriteFiles(const TempTree& tree, const std::string& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    tree.Write(folder + "/" + name, bytes);
  }
}

std::vector<MapKey> Keys(const std::vector<SetPlanMap>& maps) {
  std::vector<MapKey> keys;
  for (const SetPlanMap& map : maps) {
    keys.push_back(map.key);
  }
  return keys;
}

TEST(Sha256Test, GivesTheStandardDigestsWhateverThePieces) {
  const struct {
    std::string bytes;
    std::size_t piece;
    const char* digest;
  } cases[] = {
      {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), 65537,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    platform::Sha256 hasher;
    for (std::size_t at = 0; at < c.bytes.size(); at += c.piece) {
      hasher.Update(c.bytes.data() + at, std::min(c.piece, c.bytes.size() - at));
    }
    const auto digest = hasher.Finish();
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(digest->data()), 32)), c.digest)
        << c.bytes.substr(0, 10);
  }
}

// The folders as the player has them before switching to "LAN night":
//   alpha   in the game folder, the set's                        stays
//   bravo   in the game folder, not in the set                   goes out
//   canyon  in the game folder, the set's name, other content    goes out; right version missing
//   delta   in the game folder, the set's name, other content,   stays, blocked: the right one is
//           and the set's own in the backup folder               in the backup folder, same name
//   echo    in the backup folder, the set's                      comes in
//   fox     in the backup folder, not in the set                 stays
//   golf    in neither folder                                    missing
//   hotel   in the backup folder, the set's name, other content  stays; missing
class MapSetPlanTest : public LibraryTest {
 protected:
  MapSetPlanTest() {
    library.settings.stockLevelsListed = true;
    WriteFiles(tree, "game", MapFiles("alpha", "Alpha"));
    WriteFiles(tree, "game", MapFiles("bravo", "Bravo"));
    WriteFiles(tree, "game", MapFiles("canyon", "Canyon", "an old canyon"));
    WriteFiles(tree, "game", MapFiles("delta", "Delta", "an old delta"));
    WriteFiles(tree, "backup", MapFiles("delta", "Delta"));
    WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
    WriteFiles(tree, "backup", MapFiles("fox", "Fox"));
    WriteFiles(tree, "backup", MapFiles("hotel", "Hotel", "hotel lab"));  // same size, other bytes
    set.name = "LAN night";
    for (const char* stem : {"alpha", "canyon", "delta", "echo", "golf", "hotel"}) {
      std::string level(stem);
      level[0] = static_cast<char>(level[0] - 'a' + 'A');
      set.maps.push_back(SetMap(level, MapFiles(stem, level)));
    }
    set.maps.back() = SetMap("Hotel", MapFiles("hotel", "Hotel", "hotel LAB"));
    Refresh();
  }

  struct Folders {
    Files game;
    Files backup;
    bool operator==(const Folders&) const = default;
  };
  Folders Now() const { return {Snapshot(Game()), Snapshot(Backup())}; }

  MapSet set;
};

TEST_F(MapSetPlanTest, SaysWhatComesInWhatGoesOutAndWhatIsMissing) {
  const MapSetPlan plan = PlanMapSet(library, set);
  ASSERT_TRUE(plan.Ready()) << plan.error;
  EXPECT_EQ(plan.setName, "LAN night");
  EXPECT_EQ(Keys(plan.staying), (std::vector<MapKey>{"ALPHA"}));
  EXPECT_EQ(Keys(plan.goingOut), (std::vector<MapKey>{"BRAVO", "CANYON"}));
  EXPECT_FALSE(plan.goingOut[0].rightVersionMissing);
  EXPECT_TRUE(plan.goingOut[1].rightVersionMissing);
  EXPECT_EQ(plan.goingOut[1].name, "Canyon");
  EXPECT_EQ(Keys(plan.blocked), (std::vector<MapKey>{"DELTA"}));
  EXPECT_FALSE(plan.blocked[0].rightVersionMissing);  // it is in the backup folder
  EXPECT_EQ(Keys(plan.comingIn), (std::vector<MapKey>{"ECHO"}));
  EXPECT_EQ(plan.comingIn[0].side, BackupSide);
  EXPECT_EQ(Keys(plan.missing), (std::vector<MapKey>{"CANYON", "GOLF", "HOTEL"}));
  EXPECT_EQ(plan.missing[1].name, "Golf");
  EXPECT_EQ(Keys(plan.otherContent), (std::vector<MapKey>{"CANYON", "DELTA", "HOTEL"}));
  EXPECT_EQ(plan.otherContent[2].side, BackupSide);
  // The game's eleven levels, alpha and delta that stay, and echo.
  EXPECT_EQ(plan.gameMapsAfter, 14u);
  EXPECT_EQ(plan.mapLimit, 100);
  EXPECT_TRUE(userInterface.Errors().empty());
}

TEST_F(MapSetPlanTest, TheSwitchLeavesTheGameFolderWithTheSetsMapsFoundAndTheGamesOwnLevels) {
  const Folders before = Now();
  const MapSetApplied applied = ApplyMapSet(library, PlanMapSet(library, set));
  EXPECT_FALSE(applied.stopped);
  EXPECT_EQ(applied.wentOut, (std::vector<MapKey>{"CANYON", "BRAVO"}));  // moved bottom-up
  EXPECT_EQ(applied.cameIn, (std::vector<MapKey>{"ECHO"}));
  EXPECT_TRUE(applied.changedSincePlan.empty());
  EXPECT_TRUE(userInterface.Errors().empty());

  Files game = MapFiles("alpha", "Alpha");
  game.merge(MapFiles("delta", "Delta", "an old delta"));
  game.merge(MapFiles("echo", "Echo"));
  Files backup = MapFiles("bravo", "Bravo");
  backup.merge(MapFiles("canyon", "Canyon", "an old canyon"));
  backup.merge(MapFiles("delta", "Delta"));
  backup.merge(MapFiles("fox", "Fox"));
  backup.merge(MapFiles("hotel", "Hotel", "hotel lab"));
  const Folders after{game, backup};
  EXPECT_EQ(Now(), after);
  // The lists follow, the game's own levels still listed among the maps.
  std::vector<std::string> gameRows = userInterface.game.Texts();
  EXPECT_EQ(gameRows.size(), 14u);
  for (const char* name : {"Alpha", "Delta", "Echo", "Copper Flats [TVK]", "Badlands [TVK]"}) {
    EXPECT_NE(std::find(gameRows.begin(), gameRows.end(), name), gameRows.end()) << name;
  }
  EXPECT_EQ(userInterface.backup.Texts(),
            (std::vector<std::string>{"Bravo", "Canyon", "Delta", "Fox", "Hotel"}));
  EXPECT_EQ(userInterface.gameCount, "14");

  // One step: the undo takes the whole switch back, the redo does it again.
  EXPECT_EQ(userInterface.undoable, "Switch to Map Set \"LAN night\"");
  UndoLastStep(library);
  EXPECT_TRUE(userInterface.undoRefusals.empty());
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(userInterface.undoable, "");
  EXPECT_EQ(userInterface.game.Count(), 15u);
  RedoLastStep(library);
  EXPECT_EQ(Now(), after);
  EXPECT_EQ(userInterface.undoable, "Switch to Map Set \"LAN night\"");
  EXPECT_TRUE(userInterface.Errors().empty());
}

// A name taken where a map that went out would return, or a map that came in changed since: the
// undo is refused whole, and nothing moves. A changed map never is as it was again: that switch
// leaves the history.
TEST_F(MapSetPlanTest, AnUndoThatNoLongerFitsMovesNothing) {
  ApplyMapSet(library, PlanMapSet(library, set));
  const struct {
    const char* what;
    const char* file;
    const char* change;
    bool takenBackAfter;
    bool dropped;  // it can never be undone now and leaves the history
  } cases[] = {
      {"a name taken in the game folder", "game/bravo.lab", "bravo.lab is in the game folder now.",
       true, false},
      {"a map that came in was changed", "game/echo.lab", "echo.lab was changed or replaced.",
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Folders before = Now();
    tree.Write(c.file, "someone else's");
    const Folders changed = Now();
    userInterface.undoRefusals.clear();
    UndoLastStep(library);
    ASSERT_EQ(userInterface.undoRefusals.size(), 1u);
    EXPECT_NE(userInterface.undoRefusals[0].find(c.change), std::string::npos)
        << userInterface.undoRefusals[0];
    EXPECT_EQ(Now(), changed);
    EXPECT_EQ(userInterface.undoRefusals[0].ends_with("It can never be undone now and is dropped; "
                                                      "Ctrl+Z goes on to the step before it."),
              c.dropped)
        << userInterface.undoRefusals[0];
    EXPECT_EQ(userInterface.undoable, c.dropped ? "" : "Switch to Map Set \"LAN night\"");
    if (c.takenBackAfter) {
      std::filesystem::remove(tree.Path(c.file));
      EXPECT_EQ(Now(), before);
    }
  }
}

// The set's map found on the versions shelf, file for file, comes in from there, the player's
// version of it going out; undone, it goes back onto the shelf and the player's comes back.
// A shelved map of other content is no use: the set's stays missing.
// Made before the library that works on it.
struct ShelfData {
  TempTree dataTree;
  DataFolderSystem data{platform::NativeSystem(), dataTree.Path("data")};
};

class ShelfSetTest : private ShelfData, public LibraryTest {
 protected:
  ShelfSetTest() : LibraryTest(data) {
    library.settings.stockLevelsListed = false;
    WriteFiles(tree, "game", MapFiles("canyon", "Canyon", "an old canyon"));
    WriteFiles(tree, "game", MapFiles("bravo", "Bravo"));
    dataTree.MakeFolder("data/versions/canyon~1");
    dataTree.MakeFolder("data/versions/golf~1");
    WriteFiles(dataTree, "data/versions/canyon~1", MapFiles("canyon", "Canyon"));
    WriteFiles(dataTree, "data/versions/golf~1", MapFiles("golf", "Golf", "golf lab, older"));
    set.name = "LAN night";
    set.maps.push_back(SetMap("Canyon", MapFiles("canyon", "Canyon")));
    set.maps.push_back(SetMap("Golf", MapFiles("golf", "Golf")));
    set.maps.push_back(SetMap("Bravo", MapFiles("bravo", "Bravo")));
    Refresh();
  }
  std::string Shelved(const std::string& folder) const {
    return dataTree.Path("data/versions/" + folder);
  }
  struct Folders {
    Files game;
    Files backup;
    Files canyonOnShelf;
    bool operator==(const Folders&) const = default;
  };
  Folders Now() const {
    Files shelved;
    for (const ShelvedMap& map : ListShelf(platform::NativeSystem(), Shelved(""))) {
      if (map.key == "CANYON") {
        shelved.merge(Snapshot(Shelved(map.folder)));
      }
    }
    return {Snapshot(Game()), Snapshot(Backup()), shelved};
  }

  MapSet set;
};

TEST_F(ShelfSetTest, TheSetsMapComesFromTheShelfAndGoesBackOnUndo) {
  const MapSetPlan plan = PlanMapSet(library, set);
  ASSERT_TRUE(plan.Ready()) << plan.error;
  EXPECT_EQ(Keys(plan.fromShelf), std::vector<MapKey>{"CANYON"});
  EXPECT_EQ(Keys(plan.missing), std::vector<MapKey>{"GOLF"});
  EXPECT_EQ(Keys(plan.goingOut), std::vector<MapKey>{"CANYON"});
  EXPECT_EQ(Keys(plan.staying), std::vector<MapKey>{"BRAVO"});
  EXPECT_EQ(plan.gameMapsAfter, 2u);
  const Folders before = Now();

  const MapSetApplied applied = ApplyMapSet(library, plan);
  EXPECT_FALSE(applied.stopped);
  EXPECT_EQ(applied.cameFromShelf, std::vector<MapKey>{"CANYON"});
  Files game = MapFiles("canyon", "Canyon");
  game.merge(MapFiles("bravo", "Bravo"));
  const Folders after = {game, MapFiles("canyon", "Canyon", "an old canyon"), {}};
  EXPECT_EQ(Now(), after);
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Bravo", "Canyon"}));
  EXPECT_FALSE(Exists(Shelved("canyon~1")));

  UndoLastStep(library);
  EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(userInterface.backup.Texts(), std::vector<std::string>());
  RedoLastStep(library);
  EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
  EXPECT_EQ(Now(), after);
  UndoLastStep(library);
  EXPECT_EQ(Now(), before);
}

// Where the backup folder holds a map of the name too, the player's version in the game folder
// cannot go there: it goes onto the shelf to make way, and comes back on undo.
TEST_F(ShelfSetTest, AMapThatCannotGoIntoTheBackupFolderMakesWayOntoTheShelf) {
  WriteFiles(tree, "backup", MapFiles("canyon", "Canyon", "a third canyon"));
  Refresh();
  const MapSetPlan plan = PlanMapSet(library, set);
  ASSERT_TRUE(plan.Ready()) << plan.error;
  EXPECT_EQ(Keys(plan.fromShelf), std::vector<MapKey>{"CANYON"});
  EXPECT_EQ(Keys(plan.shelvedOut), std::vector<MapKey>{"CANYON"});
  EXPECT_EQ(Keys(plan.blocked), std::vector<MapKey>{});
  EXPECT_EQ(Keys(plan.goingOut), std::vector<MapKey>{});
  const Folders before = Now();

  const MapSetApplied applied = ApplyMapSet(library, plan);
  EXPECT_FALSE(applied.stopped);
  EXPECT_EQ(applied.changedSincePlan, std::vector<MapKey>{});
  Files game = MapFiles("canyon", "Canyon");
  game.merge(MapFiles("bravo", "Bravo"));
  const Folders after = {game, MapFiles("canyon", "Canyon", "a third canyon"),
                         MapFiles("canyon", "Canyon", "an old canyon")};
  EXPECT_EQ(Now(), after);

  UndoLastStep(library);
  EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
  EXPECT_EQ(Now(), before);
  RedoLastStep(library);
  EXPECT_EQ(userInterface.undoRefusals, std::vector<std::string>());
  EXPECT_EQ(Now(), after);
}

TEST_F(MapSetPlanTest, AMapChangedSinceThePlanStaysWhereItIs) {
  const MapSetPlan plan = PlanMapSet(library, set);
  tree.Write("backup/echo.lab", "a new echo, longer");
  const MapSetApplied applied = ApplyMapSet(library, plan);
  EXPECT_EQ(applied.changedSincePlan, (std::vector<MapKey>{"ECHO"}));
  EXPECT_TRUE(applied.cameIn.empty());
  EXPECT_TRUE(Exists(Backup("echo.lab")));
  EXPECT_FALSE(Exists(Game("echo.rcm")));
  EXPECT_FALSE(Exists(Game("bravo.rcm")));  // what goes out still goes
}

TEST_F(MapSetPlanTest, HashingTellsItsProgressAndStopsWhenTold) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  const MapSetPlan stopped = PlanMapSet(library, set, [&](std::uint64_t done, std::uint64_t all) {
    told.emplace_back(done, all);
    return false;
  });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.Ready());
  ASSERT_EQ(told.size(), 1u);
  // To be read: the maps whose names and sizes are the set's, none of the others; of delta, the
  // backup folder's, as the game folder's has other sizes.
  std::uint64_t all = 0;
  for (const char* map : {"game/alpha", "backup/delta", "backup/echo", "backup/hotel"}) {
    for (const char* extension : {".rcm", ".lab"}) {
      all += std::filesystem::file_size(tree.Path(std::string(map) + extension));
    }
  }
  EXPECT_EQ(told[0].second, all);
  const Folders before = Now();
  const MapSetApplied applied = ApplyMapSet(library, stopped);
  EXPECT_TRUE(applied.wentOut.empty());
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(library.history.NextUndo(), nullptr);

  told.clear();
  const MapSetPlan whole = PlanMapSet(library, set, [&](std::uint64_t done, std::uint64_t all) {
    told.emplace_back(done, all);
    return true;
  });
  EXPECT_TRUE(whole.Ready());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().first, told.back().second);
}

// The set of a game folder, applied to it, changes nothing; a friend's copy of the same maps
// under other letter case matches it.
TEST_F(MapSetPlanTest, TheGameFoldersOwnSetIsItsMapsWithTheirHashes) {
  tree.Write("game/alpha.lab", "abc");
  Refresh();
  const auto made = MapSetOfGameFolder(library, "Tonight");
  ASSERT_EQ(made.index(), 0u) << std::get<1>(made);
  const MapSet& own = std::get<0>(made);
  EXPECT_EQ(own.name, "Tonight");
  ASSERT_EQ(own.maps.size(), 4u);  // never the game's own levels
  EXPECT_EQ(own.maps[0].name, "Alpha");
  const MapSet::Map expectedAlpha{
      "Alpha",
      {{"alpha.lab", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
       {"alpha.rcm", Descriptor("Alpha").size(), Sha256Hex(Descriptor("Alpha"))}}};
  EXPECT_EQ(own.maps[0], expectedAlpha);

  const MapSetPlan same = PlanMapSet(library, own);
  EXPECT_EQ(Keys(same.staying), (std::vector<MapKey>{"ALPHA", "BRAVO", "CANYON", "DELTA"}));
  EXPECT_TRUE(same.goingOut.empty() && same.comingIn.empty() && same.missing.empty());

  MapSet shouted = own;
  for (MapSet::Map& map : shouted.maps) {
    for (MapSet::File& file : map.files) {
      UpperCaseInPlace(file.name);
    }
  }
  EXPECT_EQ(Keys(PlanMapSet(library, shouted).staying), Keys(same.staying));
}

// The quick count of the list of sets goes by name: alpha, canyon and delta are in the game
// folder (delta in both folders counts there), echo and hotel are parked in the backup folder,
// golf is nowhere. The game's own levels are no set's maps.
TEST_F(MapSetPlanTest, SetMapsAreCountedInTheGameFolderOrParkedByName) {
  const ListedMapKeys listed(library);
  const SetMapsListed found = listed.Count(set);
  EXPECT_EQ(found.inGame, 3u);
  EXPECT_EQ(found.parked, 2u);
  const SetMapsListed none = listed.Count(MapSet{"Empty", {}});
  EXPECT_EQ(none.inGame + none.parked, 0u);
}

// A map whose descriptor names no level is saved under the descriptor's file name, never under
// an empty name, in a file that reads back as written; the level name of every other map stays.
TEST_F(MapSetPlanTest, AMapThatNamesNoLevelIsSavedUnderItsFileName) {
  const struct {
    const char* what;
    std::string file;
    std::string descriptor;
  } cases[] = {
      {"no NAME: line", "buzzard.rcm", "[level]\r\nPLAYERS: 8\r\n"},
      {"nothing after NAME:", "Buzzard.RCM", "NAME:   \r\n"},
      {"an empty descriptor", "buzzard.rcm", ""},
      {"a file name that is not UTF-8", "caf\xE9.rcm", "no name here\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Game());
    tree.MakeFolder("game");
    WriteFiles(tree, "game", MapFiles("alpha", "Alpha"));
    tree.Write("game/" + c.file, c.descriptor);
    Refresh();

    const auto made = MapSetOfGameFolder(library, "Tonight");
    ASSERT_EQ(made.index(), 0u) << std::get<1>(made);
    const MapSet& own = std::get<0>(made);
    std::map<MapKey, std::string> names;
    for (const MapSet::Map& map : own.maps) {
      names[KeyOfSetMap(map)] = map.name;
    }
    EXPECT_EQ(names,
              (std::map<MapKey, std::string>{{"ALPHA", "Alpha"}, {*KeyOfEntry(c.file), c.file}}));

    const auto read = ParseMapSet(MapSetText(own));
    ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
    EXPECT_EQ(std::get<0>(read), own);
  }
}

// One map of the set, "dust", and what the backup folder holds under its name or its bytes.
class MatchingTest : public LibraryTest {
 protected:
  MatchingTest() { library.settings.stockLevelsListed = false; }
};

TEST_F(MatchingTest, AMapMatchesByItsFilesNamesSizesAndContent) {
  const Files dust = {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "dust lab bytes"}};
  const MapSet set{"one", {SetMap("Dust Bowl", dust)}};
  const struct {
    const char* what;
    Files backup;
    bool comesIn;
    bool otherContent;
  } cases[] = {
      {"the same files", dust, true, false},
      {"the names in other letter case",
       {{"DUST.RCM", Descriptor("Dust Bowl")}, {"Dust.Lab", "dust lab bytes"}},
       true,
       false},
      {"other bytes of the same size",
       {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "dust LAB bytes"}},
       false,
       true},
      {"another size",
       {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "dust lab"}},
       false,
       true},
      {"a file missing", {{"dust.rcm", Descriptor("Dust Bowl")}}, false, true},
      {"a file more",
       {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.lab", "dust lab bytes"}, {"dust.txt", ""}},
       false,
       true},
      {"a file of another name",
       {{"dust.rcm", Descriptor("Dust Bowl")}, {"dust.itm", "dust lab bytes"}},
       false,
       true},
      {"the same bytes under another name",
       {{"dusty.rcm", Descriptor("Dust Bowl")}, {"dusty.lab", "dust lab bytes"}},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Backup());
    tree.MakeFolder("backup");
    WriteFiles(tree, "backup", c.backup);
    Refresh();
    const MapSetPlan plan = PlanMapSet(library, set);
    ASSERT_TRUE(plan.Ready()) << plan.error;
    EXPECT_EQ(Keys(plan.comingIn), c.comesIn ? std::vector<MapKey>{"DUST"} : std::vector<MapKey>{});
    EXPECT_EQ(Keys(plan.missing), c.comesIn ? std::vector<MapKey>{} : std::vector<MapKey>{"DUST"});
    EXPECT_EQ(Keys(plan.otherContent),
              c.otherContent ? std::vector<MapKey>{"DUST"} : std::vector<MapKey>{});
  }
}

// Each run of the program: a library of its own on the same folders and state folder.
struct ProgramRun {
  explicit ProgramRun(CountingSystem& system, const TempTree& tree)
      : library(system, userInterface) {
    library.settings.gameDirectory = tree.Path("game");
    library.settings.backupDirectory = tree.Path("backup");
    library.settings.stockLevelsListed = false;
    EXPECT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  }
  FakeUserInterface userInterface;
  Library library;
};

TEST(HashCacheTest, ASecondLookReadsNoMapFileInThisRunOrTheNext) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  WriteFiles(tree, "backup", MapFiles("echo", "Echo", std::string(300000, 'e')));
  WriteFiles(tree, "backup", MapFiles("hotel", "Hotel", "hotel lab"));
  const MapSet set{"LAN",
                   {SetMap("Echo", MapFiles("echo", "Echo", std::string(300000, 'e'))),
                    SetMap("Hotel", MapFiles("hotel", "Hotel", "a longer hotel lab"))}};
  CountingSystem system;
  system.clockAhead = std::chrono::hours(1);
  const auto plan = [&](Library& library, int reads) {
    system.reads = 0;
    const MapSetPlan planned = PlanMapSet(library, set);
    EXPECT_EQ(system.reads, reads);
    return Keys(planned.comingIn);
  };
  const std::vector<MapKey> echo = {"ECHO"};
  {
    ProgramRun first(system, tree);
    // echo's two files; hotel's sizes are not the set's, and it is not read.
    EXPECT_EQ(plan(first.library, 2), echo);
    EXPECT_EQ(plan(first.library, 0), echo);
  }
  {
    ProgramRun second(system, tree);
    EXPECT_EQ(plan(second.library, 0), echo);
  }
  const std::string cache = tree.Path("state/vexim/hashes");
  ASSERT_TRUE(Exists(cache));
  // A byte of a hash changed: the cache is not trusted, and every file read again.
  std::string bytes = ReadWhole(cache);
  bytes[bytes.size() / 2] ^= 1;
  tree.Write("state/vexim/hashes", bytes);
  {
    ProgramRun third(system, tree);
    EXPECT_EQ(plan(third.library, 2), echo);
    // A file rewritten in place with other bytes of the same size is read again, and found out.
    tree.Write("backup/echo.lab", std::string(300000, 'E'));
    std::filesystem::last_write_time(
        tree.Path("backup/echo.lab"),
        std::filesystem::last_write_time(tree.Path("backup/echo.lab")) + std::chrono::seconds(2));
    EXPECT_EQ(plan(third.library, 1), std::vector<MapKey>{});
  }
  // Cut short, or not a cache at all: ignored alike.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), std::string("hashes")}) {
    tree.Write("state/vexim/hashes", damaged);
    ProgramRun next(system, tree);
    EXPECT_EQ(plan(next.library, 2), std::vector<MapKey>{});
  }
}

// A file system keeps a file's times only to its tick (FAT to 2 s): a hash taken while the
// file's last change is that close, or a time of it lies ahead, is not kept, and the next look
// reads the file again, in this run and the next; once the times have settled, it is kept.
TEST(HashCacheTest, AFileChangedJustBeforeItsHashIsHashedAgain) {
  using std::chrono::seconds;
  const seconds hour = std::chrono::hours(1);
  const struct {
    const char* what;
    seconds hashedAfter;    // how long after the files were written the looks come
    seconds modifiedAhead;  // the files' modification times moved this far ahead
    bool readAgain;
  } cases[] = {
      {"hashed as soon as written", seconds(0), seconds(0), true},
      {"hashed a second after", seconds(1), seconds(0), true},
      {"hashed an hour after", hour, seconds(0), false},
      {"modified a second before the hash", hour, hour - seconds(1), true},
      {"modified ten seconds before the hash", hour, hour - seconds(10), false},
      {"modified after the hash", hour, 2 * hour, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
    for (const std::string name : {"backup/echo.rcm", "backup/echo.lab"}) {
      std::filesystem::last_write_time(
          tree.Path(name), std::filesystem::last_write_time(tree.Path(name)) + c.modifiedAhead);
    }
    const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo"))}};
    CountingSystem system;
    system.clockAhead = c.hashedAfter;
    const auto plan = [&](Library& library, int reads) {
      system.reads = 0;
      EXPECT_EQ(Keys(PlanMapSet(library, set).comingIn), std::vector<MapKey>{"ECHO"});
      EXPECT_EQ(system.reads, reads);
    };
    {
      ProgramRun first(system, tree);
      plan(first.library, 2);
      plan(first.library, c.readAgain ? 2 : 0);
    }
    ProgramRun second(system, tree);
    plan(second.library, c.readAgain ? 2 : 0);
  }
}

// A file is known by its change time too, which no tool sets back: bytes rewritten in place with
// the old modification time put back, as touch -r or rsync --inplace -t leave them, are read
// again and found out; a file renamed away and back is read again and is still the set's.
TEST(HashCacheTest, AFileTouchedSinceItsHashIsReadAgainWhateverItsModificationTime) {
  const struct {
    const char* what;
    bool rewrite;  // else renamed away and back
    bool comesIn;
  } cases[] = {
      {"rewritten, its modification time put back", true, false},
      {"renamed away and back", false, true},
  };
  const std::string lab(4096, 'e');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    // The C library reads a file's time there in whole seconds: put back, it is not the same.
    if (c.rewrite) {
      continue;
    }
#endif
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    WriteFiles(tree, "backup", MapFiles("echo", "Echo", lab));
    const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo", lab))}};
    CountingSystem system;
    system.clockAhead = std::chrono::hours(1);
    ProgramRun run(system, tree);
    system.reads = 0;
    ASSERT_EQ(Keys(PlanMapSet(run.library, set).comingIn), std::vector<MapKey>{"ECHO"});
    ASSERT_EQ(system.reads, 2);

    auto backup = platform::NativeSystem().OpenDirectory(tree.Path("backup"));
    ASSERT_TRUE(backup);
    const auto hashed = backup->Stamp("echo.lab");
    ASSERT_TRUE(hashed);
    const std::string path = tree.Path("backup/echo.lab");
    std::optional<platform::FileStamp> touched;
    // The change time moves with the system's clock tick: touched again until it has.
    for (int tries = 0; tries < 200 && (!touched || touched->changed == hashed->changed); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (c.rewrite) {
        const auto modified = std::filesystem::last_write_time(path);
        tree.Write("backup/echo.lab", std::string(lab.size(), 'E'));
        std::filesystem::last_write_time(path, modified);
      } else {
        std::filesystem::rename(path, tree.Path("backup/echo.away"));
        std::filesystem::rename(tree.Path("backup/echo.away"), path);
      }
      touched = backup->Stamp("echo.lab");
    }
    ASSERT_TRUE(touched);
    // All but the change time as at the hash.
    ASSERT_EQ(*touched, *hashed);
    ASSERT_NE(touched->changed, hashed->changed);

    system.reads = 0;
    EXPECT_EQ(Keys(PlanMapSet(run.library, set).comingIn),
              c.comesIn ? std::vector<MapKey>{"ECHO"} : std::vector<MapKey>{});
    EXPECT_EQ(system.reads, 1);
  }
}

void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// The cache of the version that knew a file without its change time is not read: its hash for
// a file of the same number, size and modification time may be of bytes rewritten since. It is
// replaced by one the next run reads.
TEST(HashCacheTest, ACacheFromTheVersionBeforeIsNotRead) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  const Files wanted = MapFiles("echo", "Echo", std::string(4096, 'e'));
  WriteFiles(tree, "backup", MapFiles("echo", "Echo", std::string(4096, 'E')));
  const MapSet set{"LAN", {SetMap("Echo", wanted)}};

  // Version 1: the header, then per file its device, number, size and modification time and a
  // digest, then the digest of it all. Here each file's is the digest of the set's bytes.
  std::string cache = "vexim-hashes 1\n";
  auto backup = platform::NativeSystem().OpenDirectory(tree.Path("backup"));
  ASSERT_TRUE(backup);
  for (const auto& [name, bytes] : wanted) {
    const auto stamp = backup->Stamp(name);
    ASSERT_TRUE(stamp);
    for (const std::uint64_t number :
         {stamp->device, stamp->number, stamp->size, static_cast<std::uint64_t>(stamp->modified)}) {
      PutNumber(cache, number);
    }
    platform::Sha256 hasher;
    hasher.Update(bytes.data(), bytes.size());
    const auto digest = hasher.Finish();
    ASSERT_TRUE(digest);
    cache.append(digest->begin(), digest->end());
  }
  platform::Sha256 hasher;
  hasher.Update(cache.data(), cache.size());
  const auto check = hasher.Finish();
  ASSERT_TRUE(check);
  cache.append(check->begin(), check->end());
  tree.MakeFolder("state/vexim");
  tree.Write("state/vexim/hashes", cache);

  CountingSystem system;
  system.clockAhead = std::chrono::hours(1);
  {
    ProgramRun first(system, tree);
    system.reads = 0;
    const MapSetPlan plan = PlanMapSet(first.library, set);
    EXPECT_EQ(system.reads, 2);
    EXPECT_EQ(Keys(plan.comingIn), std::vector<MapKey>{});
    EXPECT_EQ(Keys(plan.otherContent), std::vector<MapKey>{"ECHO"});
  }
  ProgramRun second(system, tree);
  system.reads = 0;
  EXPECT_EQ(Keys(PlanMapSet(second.library, set).otherContent), std::vector<MapKey>{"ECHO"});
  EXPECT_EQ(system.reads, 0);
}

}  // namespace
}  // namespace vexim::testing

namespace vexim::testing {
namespace {

// The plan takes each map's files from the entries the last scan listed while the folder's
// entries mark is still the one taken before that listing, and lists the folder again once it is
// not: a file that joined or left a set's map since is never overlooked.
TEST(PlanListingTest, ThePlanListsAFolderAgainOnlyWhenItsEntriesChangedSinceTheScan) {
  const struct {
    const char* what;
    std::optional<std::int64_t> markAtScan;
    std::function<void(const TempTree&)> change;
    int listings;  // the stand-in system has one mark for both folders
    bool echoComesIn;
  } cases[] = {
      {"entries as the scan listed them", 1, nullptr, 0, true},
      {"no mark at the scan: changed too lately to tell", std::nullopt, nullptr, 2, true},
      {"a file joined the set's map", 1,
       [](const TempTree& tree) { tree.Write("backup/echo.txt", "notes"); }, 2, false},
      {"a file of the set's map went", 1,
       [](const TempTree& tree) { std::filesystem::remove(tree.Path("backup/echo.lab")); }, 2,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    WriteFiles(tree, "game", MapFiles("bravo", "Bravo"));
    WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
    WriteFiles(tree, "backup", MapFiles("fox", "Fox"));
    const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo"))}};
    CountingSystem system;
    system.mark = c.markAtScan;
    ProgramRun run(system, tree);
    system.mark = 1;
    if (c.change) {
      c.change(tree);
      system.mark = 2;
    }
    system.listings = 0;
    const MapSetPlan plan = PlanMapSet(run.library, set);
    ASSERT_TRUE(plan.Ready()) << plan.error;
    EXPECT_EQ(system.listings, c.listings);
    EXPECT_EQ(Keys(plan.comingIn),
              c.echoComesIn ? std::vector<MapKey>{"ECHO"} : std::vector<MapKey>{});
    EXPECT_EQ(Keys(plan.missing),
              c.echoComesIn ? std::vector<MapKey>{} : std::vector<MapKey>{"ECHO"});
    EXPECT_EQ(Keys(plan.goingOut), std::vector<MapKey>{"BRAVO"});
  }
}

// A map going out whose file's name the backup folder holds already stays whole where it is,
// whether that name was among the entries the scan kept or came after it.
TEST(PlanListingTest, ANameTakenInTheBackupFolderKeepsAMapInWhateverListingTellsIt) {
  for (const bool afterTheScan : {false, true}) {
    SCOPED_TRACE(afterTheScan ? "taken after the scan" : "taken before the scan");
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    Files bravo = MapFiles("bravo", "Bravo");
    bravo.emplace("bravo.txt", "the player's notes");
    WriteFiles(tree, "game", bravo);
    WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
    if (!afterTheScan) {
      tree.Write("backup/bravo.txt", "a stray file");
    }
    CountingSystem system;
    system.mark = 1;
    ProgramRun run(system, tree);
    if (afterTheScan) {
      tree.Write("backup/bravo.txt", "a stray file");
      system.mark = 2;
    }
    const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo"))}};
    const MapSetPlan plan = PlanMapSet(run.library, set);
    ASSERT_EQ(Keys(plan.goingOut), std::vector<MapKey>{"BRAVO"});
    const Files game = Snapshot(tree.Path("game"));
    const MapSetApplied applied = ApplyMapSet(run.library, plan);
    EXPECT_TRUE(applied.wentOut.empty());
    EXPECT_TRUE(applied.stopped);
    EXPECT_EQ(Snapshot(tree.Path("game")), game);
    ASSERT_EQ(run.userInterface.Errors().size(), 1u);
  }
}

// The same with the system's own marks: the folder settled before the scan, then changed in the
// same second as the plan, and again after a plan of it.
TEST(PlanListingTest, AFileThatComesOrGoesRightAfterTheScanIsSeen) {
  TempTree tree;
  const ScopedStateFolder state(tree.Path("state"));
  tree.MakeFolder("game");
  tree.MakeFolder("backup");
  WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
  const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo"))}};
  // Only a folder whose change time has settled is marked at all; the system wants a tenth of a
  // second for that, or three where it keeps whole seconds.
  // Windows marks no folder's entries: there the plan lists the folder each time, and must see
  // the same.
  auto backup = platform::NativeSystem().OpenDirectory(tree.Path("backup"));
  ASSERT_NE(backup, nullptr);
#ifndef _WIN32
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!backup->EntriesMark() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(backup->EntriesMark().has_value());
#endif
  FakeUserInterface userInterface;
  Library library(platform::NativeSystem(), userInterface);
  library.settings.gameDirectory = tree.Path("game");
  library.settings.backupDirectory = tree.Path("backup");
  ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone);
  const auto comesIn = [&] {
    const MapSetPlan plan = PlanMapSet(library, set);
    EXPECT_TRUE(plan.Ready()) << plan.error;
    return Keys(plan.comingIn) == std::vector<MapKey>{"ECHO"};
  };
  EXPECT_TRUE(comesIn());
  tree.Write("backup/echo.txt", "notes");
  EXPECT_FALSE(comesIn()) << "a file joined it";
  std::filesystem::remove(tree.Path("backup/echo.txt"));
  EXPECT_TRUE(comesIn()) << "the file went again";
  std::filesystem::remove(tree.Path("backup/echo.lab"));
  EXPECT_FALSE(comesIn()) << "a file of its own went";
}

// The backup folder holds tens of thousands of maps: while its entries are as the plan listed
// them, the switch takes the plan's word for the files of the maps coming in and does not list it
// again. Once an entry came or went, it lists it, and a file that joined such a map comes along.
TEST(SwitchListingTest, TheBackupFolderIsListedAgainOnlyWhenItsEntriesChanged) {
  const struct {
    const char* what;
    bool fileJoins;
    int backupListings;
  } cases[] = {
      {"entries as the plan listed them", false, 0},
      {"a file joined the map coming in", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const ScopedStateFolder state(tree.Path("state"));
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    WriteFiles(tree, "game", MapFiles("bravo", "Bravo"));
    WriteFiles(tree, "backup", MapFiles("echo", "Echo"));
    WriteFiles(tree, "backup", MapFiles("fox", "Fox"));
    const MapSet set{"LAN", {SetMap("Echo", MapFiles("echo", "Echo"))}};
    CountingSystem system;
    system.mark = 1;
    ProgramRun run(system, tree);
    const MapSetPlan plan = PlanMapSet(run.library, set);
    ASSERT_EQ(Keys(plan.comingIn), std::vector<MapKey>{"ECHO"});
    if (c.fileJoins) {
      tree.Write("backup/echo.txt", "notes");
      system.mark = 2;
    }
    system.listings = 0;
    const MapSetApplied applied = ApplyMapSet(run.library, plan);
    EXPECT_EQ(applied.cameIn, std::vector<MapKey>{"ECHO"});
    // The game folder's, for bravo going out, and the backup folder's where it changed.
    EXPECT_EQ(system.listings, 1 + c.backupListings);
    Files game = MapFiles("echo", "Echo");
    if (c.fileJoins) {
      game.emplace("echo.txt", "notes");
    }
    Files backup = MapFiles("bravo", "Bravo");
    backup.merge(MapFiles("fox", "Fox"));
    EXPECT_EQ(Snapshot(tree.Path("game")), game);
    EXPECT_EQ(Snapshot(tree.Path("backup")), backup);
    EXPECT_TRUE(run.userInterface.Errors().empty());
  }
}

}  // namespace
}  // namespace vexim::testing
