// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game/map_details.h"
#include "core/catalogue/refresh.h"
#include "library_fixture.h"
#include "stand_in_game.h"

namespace vexim::testing {
namespace {

class MapDetailsTest : public LibraryTest {
 protected:
  // A stand-in game: records its working directory and arguments, one per line.
  void InstallGame() { InstallStandInGame(Game()); }

  // What the stand-in game recorded; waits for the detached start to get there.
  std::string Started() { return TakeStandInRecord(Game()); }
};

TEST_F(MapDetailsTest, ListsTheFilesOfTheMapAsSpelledOnDisk) {
  tree.WriteAll("game", {{"MAP1.RCM", Descriptor("Canyon Run")},
                         {"map1.lab", ""},
                         {"Map1.ITM", ""},
                         {"map1.old.lab", ""},
                         {"map1", ""}});
  Refresh();
  userInterface.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);
  std::sort(userInterface.mapInfoFiles.begin(), userInterface.mapInfoFiles.end());
  EXPECT_EQ(userInterface.mapInfoFiles,
            (std::vector<std::string>{"MAP1.RCM", "Map1.ITM", "map1.lab"}));
  EXPECT_EQ(userInterface.mapInfoName, "Canyon Run");
  EXPECT_TRUE(userInterface.mapInfoCanRun);
  EXPECT_EQ(library.runKey, "MAP1");
}

TEST_F(MapDetailsTest, StockRowHasNoFilesAndRunsUnderItsGameName) {
  InstallGame();
  Refresh();
  userInterface.game.current = Row(GameSide, "cprflat#*#");
  OpenMapDetails(library, GameSide);
  EXPECT_TRUE(userInterface.mapInfoFiles.empty());
  EXPECT_EQ(userInterface.mapInfoName, "Copper Flats [TVK]");
  EXPECT_TRUE(userInterface.mapInfoCanRun);
  RunMap(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n[/level]\n[cprflat]\n");
}

TEST_F(MapDetailsTest, BackupRowCannotRunAndNoRowOpensNothing) {
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}});
  Refresh();
  userInterface.backup.current = 0;
  OpenMapDetails(library, BackupSide);
  EXPECT_FALSE(userInterface.mapInfoCanRun);
  EXPECT_EQ(userInterface.mapInfoName, "B");

  userInterface.mapInfoName.reset();
  userInterface.game.current.reset();
  OpenMapDetails(library, GameSide);
  EXPECT_FALSE(userInterface.mapInfoName);
}

TEST_F(MapDetailsTest, StartsTheGamePlainlyOrOnTheMapByItsKey) {
  InstallGame();
  tree.WriteAll("game", {{"Map1.rcm", Descriptor("Canyon Run")}});
  library.settings.exitOnLaunch = true;
  Refresh();
  userInterface.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);

  RunMap(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n[/level]\n[MAP1]\n");
  EXPECT_TRUE(userInterface.log.back() != "close");  // only the launch button ends the program

  LaunchGame(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n");
  EXPECT_EQ(userInterface.log.back(), "close");
}

TEST_F(MapDetailsTest, MissingGameRaisesFiveWithTheCallersOwner) {
  library.settings.exitOnLaunch = true;
  LaunchGame(library);
  RunMap(library);
  EXPECT_EQ(userInterface.log, (std::vector<std::string>{"error 5 owner 1", "error 5 owner 4"}));
}

TEST_F(MapDetailsTest, GameStartsFromTheFolderListedWhenTheWorkingDirectoryMoves) {
  InstallGame();
  platform::System& system = platform::NativeSystem();
  const std::string before = system.CurrentDirectory();
  InstallStandInGame(tree.MakeFolder("picked/game"));  // it would write picked/started
  tree.MakeFolder("picked/backup");
  ASSERT_TRUE(system.ChangeDirectory(tree.root()));
  library.settings.gameDirectory = "game";
  library.settings.backupDirectory = "backup";
  Refresh();
  ASSERT_TRUE(system.ChangeDirectory(tree.Path("picked")));

  LaunchGame(library);
  const std::string record = Started();
  ASSERT_TRUE(system.ChangeDirectory(before));
  EXPECT_EQ(record, tree.Path("picked") + "\n");  // run in the working directory, as always
  EXPECT_FALSE(Exists(tree.Path("picked/started")));
}

}  // namespace
}  // namespace vexim::testing
