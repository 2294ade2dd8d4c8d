// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game/map_details.h"

#include <filesystem>
#include <functional>

#include "case_name.h"
#include "core/catalogue/refresh.h"
#include "core/platform/forwarding_system.h"
#include "library_fixture.h"
#include "stand_in_game.h"

namespace vexim::testing {
namespace {

namespace fs = std::filesystem;

// Adds to LibraryTest a program that can really be started from the game folder. A test calls
// InstallGame before the first start and reads Started after each one; a test that skips
// InstallGame has no game to start.
class MapDetailsTest : public LibraryTest {
 protected:
  // A stand-in game: records its working directory and arguments, one per line.
  void InstallGame() { InstallStandInGame(Game()); }

  // What the stand-in game recorded; waits for the detached start to get there.
  std::string Started() { return TakeStandInRecord(Game()); }
};

// The files belong to the row by their whole stem, compared without regard to case: key MAP1 takes
// MAP1.RCM, map1.lab and Map1.ITM. The stem of map1.old.lab is map1.old, and map1 has no
// extension, so neither is listed.
TEST_F(MapDetailsTest, ListsTheFilesOfTheMapAsSpelledOnDisk) {
  tree.WriteAll("game", {{"MAP1.RCM", Descriptor("Canyon Run")},
                         {"map1.lab", ""},
                         {"Map1.ITM", ""},
                         {"map1.old.lab", ""},
                         {"map1", ""}});
  Refresh();
  userInterface.game.current = Row(GameSide, "MAP1");
  OpenMapDetails(library, GameSide);
  // Sorted so that the order of listing does not matter. The comparison is by bytes, capitals
  // first, hence MAP1.RCM, Map1.ITM, map1.lab.
  std::sort(userInterface.mapInfoFiles.begin(), userInterface.mapInfoFiles.end());
  EXPECT_EQ(userInterface.mapInfoFiles,
            (std::vector<std::string>{"MAP1.RCM", "Map1.ITM", "map1.lab"}));
  EXPECT_EQ(userInterface.mapInfoName, "Canyon Run");
  EXPECT_TRUE(userInterface.mapInfoCanRun);
  // OpenMapDetails leaves the key here, and a later RunMap hands it to the game.
  EXPECT_EQ(library.runKey, "MAP1");
}

TEST_F(MapDetailsTest, StockRowHasNoFilesAndRunsUnderItsGameName) {
  InstallGame();
  Refresh();
  // No file is written for this level, which is why its list of files stays empty. The ending #*#
  // belongs to the row's key alone: the game is given cprflat.
  userInterface.game.current = Row(GameSide, "cprflat#*#");
  OpenMapDetails(library, GameSide);
  EXPECT_TRUE(userInterface.mapInfoFiles.empty());
  EXPECT_EQ(userInterface.mapInfoName, "Copper Flats [TVK]");
  EXPECT_TRUE(userInterface.mapInfoCanRun);
  RunMap(library);
  // The record holds the working directory first, then each argument in brackets on its own line.
  EXPECT_EQ(Started(), platform::NativeSystem().CurrentDirectory() + "\n[/level]\n[cprflat]\n");
}

TEST_F(MapDetailsTest, BackupRowCannotRunAndNoRowOpensNothing) {
  tree.WriteAll("backup", {{"b.rcm", Descriptor("B")}});
  Refresh();
  userInterface.backup.current = 0;
  OpenMapDetails(library, BackupSide);
  EXPECT_FALSE(userInterface.mapInfoCanRun);
  EXPECT_EQ(userInterface.mapInfoName, "B");

  // Emptied so that the name left by the first opening cannot pass for one set by the second.
  userInterface.mapInfoName.reset();
  userInterface.game.current.reset();
  OpenMapDetails(library, GameSide);
  EXPECT_FALSE(userInterface.mapInfoName);
}

// The game gets the key, not the file's spelling: Map1.rcm is run as MAP1. exitOnLaunch is on for
// both starts, so the different endings come from RunMap and LaunchGame themselves.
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

// No game is installed, so both starts fail. The log is compared whole: a failed launch must not
// add "close", even with exitOnLaunch set. LaunchGame reports as owner 1, RunMap as owner 4.
TEST_F(MapDetailsTest, MissingGameRaisesFiveWithTheCallersOwner) {
  library.settings.exitOnLaunch = true;
  LaunchGame(library);
  RunMap(library);
  EXPECT_EQ(userInterface.log, (std::vector<std::string>{"error 5 owner 1", "error 5 owner 4"}));
}

TEST_F(MapDetailsTest, GameStartsFromTheFolderListedWhenTheWorkingDirectoryMoves) {
  InstallGame();
  platform::System& system = platform::NativeSystem();
  // The working directory belongs to the whole process, so it is kept here and put back before the
  // expectations, or later tests would run in this tree.
  const std::string before = system.CurrentDirectory();
  InstallStandInGame(tree.MakeFolder("picked/game"));  // it would write picked/started
  tree.MakeFolder("picked/backup");
  ASSERT_TRUE(system.ChangeDirectory(tree.root()));
  // A relative folder, which means game under the root at the refresh but would mean picked/game
  // after the next change of directory. The start must keep to the first meaning.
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

// The system as it is, except that a start of the game is only written down.
class StartsWrittenDown final : public platform::ForwardingSystem {
 public:
  StartsWrittenDown() : ForwardingSystem(platform::NativeSystem()) {}

  // Keeps the arguments and drops the program. The default result counts as a start that worked,
  // so RunMap answers kStarted though no process runs.
  platform::ProcessStart StartProcess(const std::string& program,
                                      const std::vector<std::string>& arguments) override {
    (void)program;
    starts.push_back(arguments);
    return {};
  }

  std::vector<std::vector<std::string>> starts;
};

// A base rather than a member of the fixture: bases are built in the order they are listed, so the
// system exists before LibraryTest's constructor takes a reference to it, and outlives the
// library.
struct StartsHolder {
  StartsWrittenDown system;
};

// What another program does to the folders while Map Info shows a map, and whether the map is
// gone for it.
struct LeftCase {
  const char* what;
  const char* row;  // the key of the row Map Info is opened on
  std::function<void(const TempTree&)> meanwhile;
  bool gone;
};

// GoogleTest finds this by its name and prints the case by its description; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LeftCase& c, std::ostream* os) {
  *os << c.what;
}

class MapLeftMeanwhileTest : private StartsHolder,
                             public LibraryTest,
                             public ::testing::WithParamInterface<LeftCase> {
 protected:
  MapLeftMeanwhileTest() : LibraryTest(system) {}

  std::vector<std::vector<std::string>>& Starts() { return system.starts; }
};

TEST_P(MapLeftMeanwhileTest, IsNeverRunAndAMapThatStaysRunsAsBefore) {
  const LeftCase& c = GetParam();
  // Map1 has neighbours whose names begin like its own; none of them is Map1.
  tree.WriteAll("game", {{"kavro.exe", "game"},
                         {"Map1.rcm", Descriptor("Canyon Run")},
                         {"map1.lab", ""},
                         {"map1.old.rcm", Descriptor("Old Canyon")},
                         {"Map1.rcm.bak", ""},
                         {"map10.rcm", Descriptor("Canyon Ten")}});
  Refresh();
  userInterface.game.current = Row(GameSide, c.row);
  OpenMapDetails(library, GameSide);
  // Map Info must be open and its map present before the change, so that a map found gone
  // afterwards is gone because of it.
  ASSERT_TRUE(userInterface.mapInfoName);
  ASSERT_FALSE(MapInfoMapGone(library));
  // Drops what the refresh and the opening logged, so that the empty log expected below speaks for
  // the run alone.
  userInterface.log.clear();

  c.meanwhile(tree);

  EXPECT_EQ(MapInfoMapGone(library), c.gone);
  const MapRun run = RunMap(library);
  EXPECT_EQ(userInterface.log, std::vector<std::string>{});  // neither an error nor a failure
  if (c.gone) {
    EXPECT_EQ(run, MapRun::kMapGone);
    EXPECT_EQ(Starts(), std::vector<std::vector<std::string>>{});
  } else {
    EXPECT_EQ(run, MapRun::kStarted);
    EXPECT_EQ(Starts(), (std::vector<std::vector<std::string>>{{"/level", library.runKey}}));
  }
}

// The descriptor alone decides: without Map1.rcm the map is gone though map1.lab stays, while
// losing map1.lab changes nothing. A new spelling of the descriptor is still the same map, and a
// stock level needs no file of its own.
INSTANTIATE_TEST_SUITE_P(
    Changes, MapLeftMeanwhileTest,
    ::testing::Values(
        LeftCase{"descriptor deleted, its other files stay", "MAP1",
                 [](const TempTree& t) { fs::remove(t.Path("game/Map1.rcm")); }, true},
        LeftCase{"moved to the backup folder", "MAP1",
                 [](const TempTree& t) {
                   fs::rename(t.Path("game/Map1.rcm"), t.Path("backup/Map1.rcm"));
                 },
                 true},
        LeftCase{"game folder moved away", "MAP1",
                 [](const TempTree& t) { fs::rename(t.Path("game"), t.Path("old game")); }, true},
        LeftCase{
            "descriptor spelled anew", "MAP1",
            [](const TempTree& t) { fs::rename(t.Path("game/Map1.rcm"), t.Path("game/MAP1.RCM")); },
            false},
        LeftCase{"other file deleted", "MAP1",
                 [](const TempTree& t) { fs::remove(t.Path("game/map1.lab")); }, false},
        LeftCase{"stock level, with the folder emptied", "cprflat#*#",
                 [](const TempTree& t) {
                   for (const char* name :
                        {"Map1.rcm", "map1.lab", "map1.old.rcm", "Map1.rcm.bak", "map10.rcm"}) {
                     fs::remove(t.Path(std::string("game/") + name));
                   }
                 },
                 false}),
    CaseName());

// Map Info opened again on a map that is there forgets the one that went.
TEST_F(MapDetailsTest, OpeningAnotherMapForgetsTheOneThatWent) {
  tree.WriteAll("game", {{"a.rcm", Descriptor("A")}, {"b.rcm", Descriptor("B")}});
  Refresh();
  userInterface.game.current = Row(GameSide, "A");
  OpenMapDetails(library, GameSide);
  fs::remove(Game("a.rcm"));
  // Shows that the loss of A was noticed first; otherwise the last check would pass even if
  // nothing had been there to forget.
  ASSERT_TRUE(MapInfoMapGone(library));

  userInterface.game.current = Row(GameSide, "B");
  OpenMapDetails(library, GameSide);
  EXPECT_FALSE(MapInfoMapGone(library));
}

}  // namespace
}  // namespace vexim::testing
