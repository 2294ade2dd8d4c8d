// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>

#include "core/catalogue/refresh.h"
#include "core/operations/map_files.h"
#include "faulty_system.h"
#include "library_fixture.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

class MapFilesTest : public LibraryTest {
 protected:
  explicit MapFilesTest(platform::System& system = platform::NativeSystem()) : LibraryTest(system) {
    library.settings.stockLevelsListed = false;
  }

  std::vector<std::string>& Keys(MapSide side) { return library.Side(side).keys; }
};

TEST_F(MapFilesTest, MovesEveryEntryOfTheMapUnderItsOwnName) {
  tree.WriteAll("game", {{"MAP1.RCM", Descriptor("One")},
                         {"map1.lab", "lab"},
                         {"Map1.itm", "itm"},
                         {"map1.old.lab", "other map"},
                         {"MAP1", "no extension"},
                         {"zed.rcm", Descriptor("Zed")}});
  tree.WriteAll("backup", {{"alpha.rcm", Descriptor("Alpha")}, {"zulu.rcm", Descriptor("Zulu")}});
  Refresh();
  tree.Write("game/map1.txt", "added since the refresh");
  userInterface.game.Select({Row(GameSide, "MAP1")});

  MoveMaps(library, GameSide);

  EXPECT_EQ(Snapshot(Game()), (Files{{"MAP1", "no extension"},
                                     {"map1.old.lab", "other map"},
                                     {"zed.rcm", Descriptor("Zed")}}));
  EXPECT_EQ(Snapshot(Backup()), (Files{{"MAP1.RCM", Descriptor("One")},
                                       {"Map1.itm", "itm"},
                                       {"alpha.rcm", Descriptor("Alpha")},
                                       {"map1.lab", "lab"},
                                       {"map1.txt", "added since the refresh"},
                                       {"zulu.rcm", Descriptor("Zulu")}}));
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"ZED"}));
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"ALPHA", "MAP1", "ZULU"}));
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"Alpha", "One", "Zulu"}));
  EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"Zed"}));
  EXPECT_EQ(userInterface.gameCount, "1");
  EXPECT_EQ(userInterface.backupCount, "3");
  EXPECT_EQ(userInterface.log,
            (std::vector<std::string>{"disable", "hourglass", "enable", "arrow"}));

  userInterface.log.clear();
  userInterface.backup.Select({Row(BackupSide, "MAP1")});
  MoveMaps(library, BackupSide);
  EXPECT_TRUE(Exists(Game("Map1.itm")));
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"MAP1", "ZED"}));
  EXPECT_TRUE(userInterface.Errors().empty());
}

TEST_F(MapFilesTest, StockRowAboveStopsAfterTheMapsBelowIt) {
  library.settings.stockLevelsListed = true;
  tree.WriteAll("game", {{"zz1.rcm", Descriptor("Z1")}, {"zz2.rcm", Descriptor("Z2")}});
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}});
  Refresh();
  userInterface.game.Select(
      {Row(GameSide, "cprflat#*#"), Row(GameSide, "ZZ1"), Row(GameSide, "ZZ2")});
  userInterface.log.clear();

  MoveMaps(library, GameSide);

  // Handled bottom-up: ZZ2, then ZZ1, then the stock row ends it. What moved is shown as after
  // a finished move, in order and counted, before the message.
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"B", "ZZ1", "ZZ2"}));
  EXPECT_EQ(userInterface.backup.Texts(), (std::vector<std::string>{"B", "Z1", "Z2"}));
  EXPECT_EQ(userInterface.game.Count(), 11u);
  EXPECT_EQ(userInterface.gameCount, "11");
  EXPECT_EQ(userInterface.backupCount, "3");
  EXPECT_EQ(userInterface.log,
            (std::vector<std::string>{"disable", "hourglass", "error 4 owner 1", "arrow"}));
  EXPECT_FALSE(userInterface.mainWindowEnabled);
  EXPECT_TRUE(Exists(Backup("zz1.rcm")));
}

TEST_F(MapFilesTest, ClashStopsTheMoveWithTheCountsAndWarningOfWhatMoved) {
  // 86 maps in the game folder and a limit of 89: four more put it one over.
  for (int i = 0; i < 86; ++i) {
    tree.Write("game/g" + std::to_string(i) + ".rcm", Descriptor("G"));
  }
  tree.WriteAll("backup", {{"a.rcm", Descriptor("A")},
                           {"a.lab", "parked"},
                           {"b.rcm", Descriptor("B")},
                           {"c.rcm", Descriptor("C")},
                           {"d.rcm", Descriptor("D")},
                           {"e.rcm", Descriptor("E")}});
  tree.Write("game/a.lab", "taken");
  Refresh();
  userInterface.backup.Select({0, 1, 2, 3, 4});
  userInterface.log.clear();

  MoveMaps(library, BackupSide);

  // E, D, C and B moved before A met its clash; the game list is in order again.
  std::vector<std::string> game = Keys(GameSide);
  EXPECT_TRUE(std::is_sorted(game.begin(), game.end()));
  EXPECT_EQ(game.size(), 90u);
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"A"}));
  EXPECT_EQ(userInterface.gameCount, "90");
  EXPECT_EQ(userInterface.backupCount, "1");
  EXPECT_TRUE(userInterface.warningShown);
  EXPECT_EQ(userInterface.warning, "1 Map Over Limit");
  EXPECT_EQ(userInterface.log,
            (std::vector<std::string>{"disable", "hourglass", "error 2 owner 1", "arrow"}));
  EXPECT_EQ(ReadWhole(Game("a.lab")), "taken");
  EXPECT_TRUE(Exists(Backup("a.rcm")));
}

TEST_F(MapFilesTest, StoppedDeleteCountsWhatWentAndKeepsTheSelectionAbove) {
  library.settings.stockLevelsListed = true;
  tree.WriteAll("game", {{"zz1.rcm", Descriptor("Z1")}, {"zz2.rcm", Descriptor("Z2")}});
  Refresh();
  userInterface.game.Select({Row(GameSide, "cprflat#*#"), Row(GameSide, "ZZ2")});
  userInterface.log.clear();

  DeleteMaps(library);

  EXPECT_FALSE(Exists(Game("zz2.rcm")));
  EXPECT_EQ(userInterface.gameCount, "12");
  EXPECT_TRUE(userInterface.game.IsSelected(Row(GameSide, "cprflat#*#")));
  EXPECT_EQ(userInterface.log,
            (std::vector<std::string>{"disable", "hourglass", "error 4 owner 1", "arrow"}));
}

TEST_F(MapFilesTest, RelativeFoldersStayTheFoldersListedWhenTheWorkingDirectoryMoves) {
  // Setup takes relative folders, and the folder picker moves the working directory.
  platform::System& system = platform::NativeSystem();
  const std::string before = system.CurrentDirectory();
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")}, {"map1.lab", "lab"}});
  tree.WriteAll("picked/game", {{"map1.rcm", Descriptor("Other")}, {"map1.lab", "other"}});
  tree.MakeFolder("picked/backup");
  ASSERT_TRUE(system.ChangeDirectory(tree.root()));
  library.settings.gameDirectory = "game";
  library.settings.backupDirectory = "backup";
  Refresh();
  ASSERT_TRUE(system.ChangeDirectory(tree.Path("picked")));

  userInterface.game.Select({Row(GameSide, "MAP1")});
  MoveMaps(library, GameSide);
  userInterface.backup.Select({Row(BackupSide, "MAP1")});
  DeleteMaps(library);
  ASSERT_TRUE(system.ChangeDirectory(before));

  EXPECT_TRUE(userInterface.Errors().empty());
  EXPECT_EQ(Snapshot(Game()), Files{});
  EXPECT_EQ(Snapshot(Backup()), Files{});
  EXPECT_EQ(Snapshot(tree.Path("picked/game")),
            (Files{{"map1.rcm", Descriptor("Other")}, {"map1.lab", "other"}}));
  EXPECT_EQ(Snapshot(tree.Path("picked/backup")), Files{});
}

TEST_F(MapFilesTest, NameTakenInTheTargetLeavesTheMapWholeAndTheTargetUntouched) {
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")},
                         {"map1.itm", "itm"},
                         {"map1.lab", "lab"},
                         {"map2.rcm", Descriptor("Two")}});
  tree.WriteAll("backup", {{"map1.lab", "precious"}});
  Refresh();
  userInterface.game.Select({Row(GameSide, "MAP1"), Row(GameSide, "MAP2")});
  const Files gameBefore = Snapshot(Game());

  MoveMaps(library, GameSide);

  Files gameAfter = gameBefore;
  gameAfter.erase("map2.rcm");
  EXPECT_EQ(Snapshot(Game()), gameAfter);
  EXPECT_EQ(Snapshot(Backup()), (Files{{"map1.lab", "precious"}, {"map2.rcm", Descriptor("Two")}}));
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"MAP1"}));
  EXPECT_TRUE(userInterface.game.IsSelected(0));
  EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 2 owner 1"}));
  // Beside the message, which file stands in the way, and where.
  EXPECT_EQ(userInterface.errorDetails,
            (std::vector<std::string>{"map1.lab is already in the backup folder."}));
}

// A move of thousands of files reads the target's names in one listing rather than looking for
// each: a name taken there still stops its map before anything of it moves.
TEST_F(MapFilesTest, ALargeMoveStillStopsAtANameTakenInTheTarget) {
  std::vector<FileSpec> maps;
  for (int map = 0; map < 700; ++map) {
    char stem[8];
    std::snprintf(stem, sizeof stem, "m%04d", map);
    maps.push_back({std::string(stem) + ".rcm", Descriptor(stem)});
    maps.push_back({std::string(stem) + ".lab", "lab"});
    maps.push_back({std::string(stem) + ".itm", "itm"});
  }
  tree.WriteAll("game", maps);
  tree.WriteAll("backup", {{"m0350.lab", "precious"}});
  Refresh();
  std::vector<std::size_t> rows(700);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rows[row] = row;
  }
  userInterface.game.Select(rows);

  MoveMaps(library, GameSide);

  // Bottom-up: the maps below m0350 went, m0350 and those above it stay, whole.
  EXPECT_EQ(userInterface.errorDetails,
            (std::vector<std::string>{"m0350.lab is already in the backup folder."}));
  EXPECT_EQ(ReadWhole(Backup("m0350.lab")), "precious");
  EXPECT_EQ(Snapshot(Game()).size(), 351u * 3);
  EXPECT_EQ(Snapshot(Backup()).size(), 349u * 3 + 1);
  EXPECT_EQ(ReadWhole(Game("m0350.lab")), "lab");
}

TEST_F(MapFilesTest, RenameThatRefusesTheExactTargetNameNeverReplacesIt) {
  tree.WriteAll("game", {{"map1.lab", "moving"}});
  tree.WriteAll("backup", {{"map1.lab", "precious"}});
  auto from = library.system.OpenDirectory(Game());
  auto to = library.system.OpenDirectory(Backup());
  EXPECT_FALSE(from->MoveEntryTo("map1.lab", *to));
  EXPECT_EQ(ReadWhole(Backup("map1.lab")), "precious");
  EXPECT_EQ(ReadWhole(Game("map1.lab")), "moving");
}

TEST_F(MapFilesTest, MapRemovedByAnotherProgramStopsWithErrorEight) {
  tree.WriteAll(
      "game", {{"a.rcm", Descriptor("A")}, {"b.rcm", Descriptor("B")}, {"c.rcm", Descriptor("C")}});
  Refresh();
  userInterface.game.Select({0, 1, 2});
  ASSERT_TRUE(std::filesystem::remove(Game("b.rcm")));

  MoveMaps(library, GameSide);

  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Keys(BackupSide), (std::vector<std::string>{"C"}));
  EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 8 owner 1"}));

  userInterface.log.clear();
  userInterface.game.Select({1});
  DeleteMaps(library);
  EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 8 owner 1"}));
}

// A map whose files could not all be deleted keeps its descriptor and its row, still selected:
// the list never says a map is gone while part of it is on disk.
struct PartialDeleteCase {
  const char* what;
  std::vector<std::string> readOnly;
  bool subFolder;
  Files left;
  // The files whose deletion failed, each with an error of its own.
  std::set<std::string> files;
};

void PrintTo(const PartialDeleteCase& c, std::ostream* os) {
  *os << c.what;
}

class PartialDeleteTest : public MapFilesTest,
                          public ::testing::WithParamInterface<PartialDeleteCase> {};

TEST_P(PartialDeleteTest, TheDescriptorGoesLastAndTheRowStaysWhileAFileIsLeft) {
  const PartialDeleteCase& c = GetParam();
  tree.WriteAll("game", {{"map1.rcm", Descriptor("One")},
                         {"map1.lab", "lab"},
                         {"map1.itm", "itm"},
                         {"map0.rcm", Descriptor("Zero")},
                         {"map2.rcm", Descriptor("Two")}});
  if (c.subFolder) {
    tree.MakeFolder("game/map1.dir");
  }
  for (const std::string& name : c.readOnly) {
    MakeReadOnly(Game(name));
  }
  Refresh();
  userInterface.game.Select({Row(GameSide, "MAP0"), Row(GameSide, "MAP1"), Row(GameSide, "MAP2")});
  userInterface.log.clear();

  DeleteMaps(library);

  Files expected = c.left;
  if (c.subFolder) {
    expected["map1.dir/"] = "";
  }
  EXPECT_EQ(Snapshot(Game()), expected);
  EXPECT_EQ(userInterface.Errors(), std::vector<std::string>(c.files.size(), "error 3 owner 1"));
  // Each names its file, then the system's reason in the system's own words.
  std::set<std::string> named;
  for (const std::string& detail : userInterface.errorDetails) {
    const std::size_t colon = detail.find(": ");
    ASSERT_NE(colon, std::string::npos) << detail;
    EXPECT_GT(detail.size(), colon + 2) << detail;
    named.insert(detail.substr(0, colon));
  }
  EXPECT_EQ(named, c.files);
  EXPECT_EQ(userInterface.log.back(), "arrow");
  EXPECT_TRUE(userInterface.mainWindowEnabled);
  if (c.left.empty()) {
    EXPECT_TRUE(Keys(GameSide).empty());
    EXPECT_EQ(userInterface.gameCount, "0");
  } else {
    EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"MAP1"}));
    EXPECT_EQ(userInterface.game.Texts(), (std::vector<std::string>{"One"}));
    EXPECT_EQ(userInterface.game.SelectedRows(), (std::vector<std::size_t>{0}));
    EXPECT_EQ(userInterface.gameCount, "1");
  }
  EXPECT_TRUE(userInterface.Misuses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartialDeleteTest,
    ::testing::Values(
        PartialDeleteCase{"AllDeleted", {}, false, {}, {}},
        PartialDeleteCase{"ReadOnlyFile",
                          {"map1.lab"},
                          false,
                          {{"map1.rcm", Descriptor("One")}, {"map1.lab", "lab"}},
                          {"map1.lab"}},
        PartialDeleteCase{"SubFolderAndReadOnlyFile",
                          {"map1.lab"},
                          true,
                          {{"map1.rcm", Descriptor("One")}, {"map1.lab", "lab"}},
                          {"map1.lab", "map1.dir"}},
        PartialDeleteCase{
            "SubFolderOnly", {}, true, {{"map1.rcm", Descriptor("One")}}, {"map1.dir"}},
        PartialDeleteCase{"ReadOnlyDescriptor",
                          {"map1.rcm"},
                          false,
                          {{"map1.rcm", Descriptor("One")}},
                          {"map1.rcm"}}),
    [](const ::testing::TestParamInfo<PartialDeleteCase>& info) { return info.param.what; });

TEST_F(MapFilesTest, DeleteWorksOnTheGameSideWhenBothHaveSelections) {
  tree.WriteAll("game", {{"g.rcm", Descriptor("G")}, {"h.rcm", Descriptor("H")}});
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}});
  Refresh();
  userInterface.game.Select({0});
  userInterface.backup.Select({0});
  DeleteMaps(library);
  EXPECT_FALSE(Exists(Game("g.rcm")));
  EXPECT_TRUE(Exists(Backup("b.rcm")));
  EXPECT_EQ(Keys(GameSide), (std::vector<std::string>{"H"}));

  userInterface.backup.Select({0});
  DeleteMaps(library);
  EXPECT_FALSE(Exists(Backup("b.rcm")));
  EXPECT_EQ(userInterface.backupCount, "0");
}

TEST_F(MapFilesTest, NothingSelectedOrNoDirectoryDoesNothing) {
  tree.WriteAll("game", {{"g.rcm", Descriptor("G")}});
  MoveMaps(library, GameSide);  // before the first refresh: no handle
  DeleteMaps(library);
  Refresh();
  MoveMaps(library, GameSide);
  DeleteMaps(library);
  EXPECT_TRUE(userInterface.log.empty());
  EXPECT_TRUE(Exists(Game("g.rcm")));
}

// A rename that fails part-way through a map (the target changed, access was refused) puts
// back what had moved, so that no map is ever split between the two folders.
class FailingRenameTest : public MapFilesTest {
 protected:
  FailingRenameTest() : MapFilesTest(faulty) {}
  static inline FaultySystem faulty{platform::NativeSystem()};
};

TEST_F(FailingRenameTest, EachFailingRenameLeavesEveryMapWholeOnOneSide) {
  const std::vector<FileSpec> gameFiles = {{"a.rcm", Descriptor("A")}, {"a.lab", "a-lab"},
                                           {"a.itm", "a-itm"},         {"b.rcm", Descriptor("B")},
                                           {"b.lab", "b-lab"},         {"c.rcm", Descriptor("C")}};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("failing rename " + std::to_string(k));
    tree.WriteAll("game", gameFiles);
    faulty.FailAt(Operation::Rename, 0);
    Refresh();
    userInterface.game.Select({0, 1, 2});
    userInterface.log.clear();
    faulty.FailAt(Operation::Rename, k);

    MoveMaps(library, GameSide);

    Files all = Snapshot(Game());
    all.merge(Snapshot(Backup()));
    ASSERT_EQ(all.size(), gameFiles.size());
    for (const FileSpec& file : gameFiles) {
      EXPECT_EQ(all[file.name], file.contents);
    }
    for (const char* map : {"a", "b", "c"}) {
      bool rcmInGame = Exists(Game(std::string(map) + ".rcm"));
      for (const FileSpec& file : gameFiles) {
        if (file.name.starts_with(std::string(map) + ".")) {
          EXPECT_EQ(Exists(Game(file.name)), rcmInGame) << file.name;
        }
      }
    }
    if (faulty.Failed()) {
      EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 2 owner 1"}));
    }
    faulty.FailAt(Operation::Rename, 0);
    for (const std::string& name : {std::string("a"), std::string("b"), std::string("c")}) {
      for (const char* ext : {".rcm", ".lab", ".itm"}) {
        std::rename(Backup(name + ext).c_str(), Game(name + ext).c_str());
      }
    }
  }
}

// A refused rename names the folder that refused it. Moving a map needs changes to both folders:
// where the folder it comes from takes none and the other does, the message names the one it
// comes from; otherwise, as always, the folder it was going into. The message itself stays.
TEST_F(FailingRenameTest, ARefusedMoveNamesTheFolderThatRefusedIt) {
  struct Case {
    const char* what;
    MapSide from;
    bool gameRefuses;
    bool backupRefuses;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"into the game folder from a read-only backup folder", BackupSide, false, true,
       "Cannot move buzzard.rcm out of the backup folder: Permission denied."},
      {"into the backup folder from a read-only game folder", GameSide, true, false,
       "Cannot move buzzard.rcm out of the game folder: Permission denied."},
      {"into a read-only game folder", BackupSide, true, false,
       "Cannot move buzzard.rcm into the game folder: Permission denied."},
      {"between folders on a read-only file system", BackupSide, true, true,
       "Cannot move buzzard.rcm into the game folder: Permission denied."},
      {"refused where both folders take changes", BackupSide, false, false,
       "Cannot move buzzard.rcm into the game folder: Permission denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faulty.FailAt(Operation::Rename, 0);
    faulty.TakeChangesEverywhere();
    std::filesystem::remove_all(Game());
    std::filesystem::remove_all(Backup());
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    tree.WriteAll(c.from == GameSide ? "game" : "backup",
                  {{"buzzard.rcm", Descriptor("Buzzard Gulch")}});
    Refresh();
    List(c.from).Select({Row(c.from, "BUZZARD")});
    userInterface.log.clear();
    userInterface.errorDetails.clear();
    if (c.gameRefuses) {
      faulty.RefuseChangesIn(library.settings.gameDirectory);
    }
    if (c.backupRefuses) {
      faulty.RefuseChangesIn(library.settings.backupDirectory);
    }
    faulty.FailAt(Operation::Rename, 1, "Permission denied");

    MoveMaps(library, c.from);

    EXPECT_EQ(userInterface.Errors(), (std::vector<std::string>{"error 2 owner 1"}));
    EXPECT_EQ(userInterface.errorDetails, std::vector<std::string>{c.detail});
    EXPECT_EQ(Keys(c.from), std::vector<std::string>{"BUZZARD"});
    EXPECT_EQ(Snapshot(c.from == GameSide ? Game() : Backup()),
              (Files{{"buzzard.rcm", Descriptor("Buzzard Gulch")}}));
  }
  faulty.FailAt(Operation::Rename, 0);
  faulty.TakeChangesEverywhere();
}

}  // namespace
}  // namespace vexim::testing
