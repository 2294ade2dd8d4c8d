#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "library_fixture.h"
#include "map_details.h"
#include "refresh.h"

namespace vexim::testing {
namespace {

class MapDetailsTest : public LibraryTest {
 protected:
  // A stand-in game: records its working directory and arguments, one per line.
  void InstallGame() {
    tree.Write("game/kavro.exe",
               "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" +
                   tree.Path("started.tmp") + "\"\nmv \"" + tree.Path("started.tmp") + "\" \"" +
                   tree.Path("started") + "\"\n");
    ASSERT_EQ(::chmod(Game("kavro.exe").c_str(), 0755), 0);
  }

  // What the stand-in game recorded; waits for the detached start to get there.
  std::string Started() {
    for (int i = 0; i < 1000 && !Exists(tree.Path("started")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string record = ReadWhole(tree.Path("started"));
    ::unlink(tree.Path("started").c_str());
    return record;
  }

  void Refresh() { ASSERT_EQ(RefreshCatalogue(library), kRefreshDone); }
  std::size_t Row(MapSide side, const std::string& key) {
    auto& keys = library.Side(side).keys;
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  }
};

TEST_F(MapDetailsTest, ListsTheFilesOfTheMapAsSpelledOnDisk) {
  tree.WriteAll("game", {{"MAP1.RCM", Descriptor("Canyon Run")},
                         {"map1.lab", ""},
                         {"Map1.ITM", ""},
                         {"map1.old.lab", ""},
                         {"map1", ""}});
  Refresh();
  windows.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);
  std::sort(windows.mapInfoFiles.begin(), windows.mapInfoFiles.end());
  EXPECT_EQ(windows.mapInfoFiles, (std::vector<std::string>{"MAP1.RCM", "Map1.ITM", "map1.lab"}));
  EXPECT_EQ(windows.mapInfoName, "Canyon Run");
  EXPECT_TRUE(windows.mapInfoCanRun);
  EXPECT_EQ(library.RunKey, "MAP1");
}

TEST_F(MapDetailsTest, StockRowHasNoFilesAndRunsUnderItsGameName) {
  InstallGame();
  Refresh();
  windows.game.current = Row(GameSide, "cprflat#*#");
  OpenMapDetails(library, GameSide);
  EXPECT_TRUE(windows.mapInfoFiles.empty());
  EXPECT_EQ(windows.mapInfoName, "Copper Flats [TVK]");
  EXPECT_TRUE(windows.mapInfoCanRun);
  RunMap(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n[/level]\n[cprflat]\n");
}

TEST_F(MapDetailsTest, BackupRowCannotRunAndNoRowOpensNothing) {
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}});
  Refresh();
  windows.backup.current = 0;
  OpenMapDetails(library, BackupSide);
  EXPECT_FALSE(windows.mapInfoCanRun);
  EXPECT_EQ(windows.mapInfoName, "B");

  windows.mapInfoName.reset();
  windows.game.current.reset();
  OpenMapDetails(library, GameSide);
  EXPECT_FALSE(windows.mapInfoName);
}

TEST_F(MapDetailsTest, StartsTheGamePlainlyOrOnTheMapByItsKey) {
  InstallGame();
  tree.WriteAll("game", {{"Map1.rcm", Descriptor("Canyon Run")}});
  library.settings.EXIT_ON_LAUNCH = true;
  Refresh();
  windows.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);

  RunMap(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n[/level]\n[MAP1]\n");
  EXPECT_TRUE(windows.log.back() != "close");  // only the launch button ends the program

  LaunchGame(library);
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n");
  EXPECT_EQ(windows.log.back(), "close");
}

TEST_F(MapDetailsTest, MissingGameRaisesFiveWithTheCallersOwner) {
  library.settings.EXIT_ON_LAUNCH = true;
  LaunchGame(library);
  RunMap(library);
  EXPECT_EQ(windows.log, (std::vector<std::string>{"error 5 owner 1", "error 5 owner 4"}));
}

TEST_F(MapDetailsTest, GameRunsInTheCurrentWorkingDirectoryAndLeavesNoZombie) {
  InstallGame();
  const std::string before = platform::NativeSystem().CurrentDirectory();
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(tree.MakeFolder("picked")));
  LaunchGame(library);
  std::string record = Started();
  ASSERT_TRUE(platform::NativeSystem().ChangeDirectory(before));
  EXPECT_EQ(record, tree.Path("picked") + "\n");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours is left to reap
}

}  // namespace
}  // namespace vexim::testing
