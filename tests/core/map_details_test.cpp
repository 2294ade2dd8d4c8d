#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
  EXPECT_EQ(library.runKey, "MAP1");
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
  library.settings.exitOnLaunch = true;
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
  library.settings.exitOnLaunch = true;
  LaunchGame(library);
  RunMap(library);
  EXPECT_EQ(windows.log, (std::vector<std::string>{"error 5 owner 1", "error 5 owner 4"}));
}

struct FailedStartCase {
  const char* what;
  std::string game;  // the bytes of kavro.exe
  mode_t mode;
  std::string message;
};

void PrintTo(const FailedStartCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedStartTest : public MapDetailsTest,
                        public ::testing::WithParamInterface<FailedStartCase> {
 protected:
  FailedStartTest() {
    const char* path = std::getenv("PATH");
    path_ = path != nullptr ? path : "";
    // A PATH that holds the shell and the usual tools, and no wine.
    ::setenv("PATH", tree.MakeFolder("no-wine").c_str(), 1);
  }
  ~FailedStartTest() override { ::setenv("PATH", path_.c_str(), 1); }

 private:
  std::string path_;
};

TEST_P(FailedStartTest, IsReportedAndTheProgramStays) {
  const FailedStartCase& c = GetParam();
  tree.Write("game/kavro.exe", c.game);
  ASSERT_EQ(::chmod(Game("kavro.exe").c_str(), c.mode), 0);
  library.settings.exitOnLaunch = true;

  LaunchGame(library);
  RunMap(library);

  EXPECT_EQ(windows.log, (std::vector<std::string>{"launch failed owner 1: " + c.message,
                                                   "launch failed owner 4: " + c.message}));
}

INSTANTIATE_TEST_SUITE_P(
    Games, FailedStartTest,
    ::testing::Values(FailedStartCase{"Windows program without wine", "MZ\x90\0", 0644,
                                      "Wyldrun could not be started: wine was not found. Install "
                                      "Wine to run kavro.exe."},
                      FailedStartCase{"no exec bit", "#!/bin/sh\n", 0644,
                                      "Wyldrun could not be started: kavro.exe could not be run "
                                      "(Permission denied)."},
                      FailedStartCase{"exec bit but no format the system runs",
                                      std::string("\x7f"
                                                  "ELF\x01\x01",
                                                  6),
                                      0755,
                                      "Wyldrun could not be started: kavro.exe could not be run "
                                      "(Exec format error)."}),
    [](const ::testing::TestParamInfo<FailedStartCase>& info) {
      std::string name;
      for (char ch : std::string(info.param.what)) {
        name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
      }
      return name;
    });

TEST_F(MapDetailsTest, GameStartsFromTheFolderListedWhenTheWorkingDirectoryMoves) {
  InstallGame();
  platform::System& system = platform::NativeSystem();
  const std::string before = system.CurrentDirectory();
  tree.WriteAll("picked/game",
                {{"kavro.exe", "#!/bin/sh\ntouch \"" + tree.Path("impostor") + "\"\n"}});
  ASSERT_EQ(::chmod(tree.Path("picked/game/kavro.exe").c_str(), 0755), 0);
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
  EXPECT_FALSE(Exists(tree.Path("impostor")));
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
