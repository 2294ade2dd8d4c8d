// SPDX-License-Identifier: GPL-3.0-or-later
// The versions shelf: maps parked whole in folders of their own, listed with their level names
// and files, taken back whole, never over a file, never across file systems; and a move onto the
// shelf stopped dead at every step, then the next start's recovery.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/operations/journal.h"
#include "core/operations/recovery.h"
#include "core/operations/version_shelf.h"
#include "core/platform/forwarding_system.h"
#include "crashing_system.h"
#include "temp_tree.h"

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

const Files kDustBowl = {{"dustbowl.rcm", Descriptor("Dust Bowl")},
                         {"dustbowl.lab", std::string(3000, 'L')}};
const std::vector<std::string> kDustBowlNames = {"dustbowl.lab", "dustbowl.rcm"};

class VersionShelfTest : public ::testing::Test {
 protected:
  VersionShelfTest()
      : state(tree.Path("state")),
        game(tree.MakeFolder("game")),
        shelf(tree.Path("data/versions")) {}

  void WriteGame(const Files& files) {
    for (const auto& [name, bytes] : files) {
      tree.Write("game/" + name, bytes);
    }
  }

  TempTree tree;
  ScopedStateFolder state;
  std::string game;
  std::string shelf;
  platform::System& system = platform::NativeSystem();
  JournalFinisher finisher;
};

TEST_F(VersionShelfTest, ParksSeveralVersionsOfAMapAndGivesEachBackWhole) {
  WriteGame(kDustBowl);
  const ShelfMove first = PutOnShelf(system, finisher, shelf, game, kDustBowlNames);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(Snapshot(game), Files());
  EXPECT_EQ(Snapshot(first.folder), kDustBowl);

  // The player's next version of the same map goes beside it, never over it.
  const Files other = {{"dustbowl.rcm", Descriptor("Dust Bowl II")}, {"DUSTBOWL.LAB", "short"}};
  WriteGame(other);
  const ShelfMove second =
      PutOnShelf(system, finisher, shelf, game, {"dustbowl.rcm", "DUSTBOWL.LAB"});
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_NE(second.folder, first.folder);

  const std::vector<ShelvedMap> listed = ListShelf(system, shelf);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].key, "DUSTBOWL");
  EXPECT_EQ(listed[0].levelName, "Dust Bowl");
  ASSERT_EQ(listed[0].files.size(), 2u);
  EXPECT_EQ(listed[0].files[0].name, "dustbowl.lab");
  EXPECT_EQ(listed[0].files[0].size, 3000u);
  EXPECT_NE(listed[0].files[0].modified, 0);
  EXPECT_EQ(listed[1].levelName, "Dust Bowl II");
  EXPECT_EQ(platform::JoinPath(shelf, listed[1].folder), second.folder);

  // The first comes back as it went, known by the identity its files had on the shelf; its
  // folder goes with it, the other version's stays.
  std::vector<platform::FileStamp> stamps;
  for (const StepFile& file : first.files) {
    stamps.push_back(file.stamp);
  }
  std::filesystem::remove(tree.Path("game/dustbowl.rcm"));
  std::filesystem::remove(tree.Path("game/DUSTBOWL.LAB"));
  const ShelfMove back =
      TakeFromShelf(system, finisher, first.folder, game, kDustBowlNames, &stamps);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(Snapshot(game), kDustBowl);
  EXPECT_FALSE(Exists(first.folder));
  ASSERT_EQ(ListShelf(system, shelf).size(), 1u);
  EXPECT_EQ(ListShelf(system, shelf)[0].levelName, "Dust Bowl II");
}

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(VersionShelfTest, AMoveThatCannotBeMadeWholeMovesNothing) {
  struct Case {
    const char* what;
    // What happens to the game folder and to the parked map's folder before it is taken back.
    std::function<void(const std::string& game, const std::string& parked)> meanwhile;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a name taken in the folder it goes back to",
       [](const std::string& game, const std::string&) {
         Overwrite(platform::JoinPath(game, "dustbowl.lab"), "mine");
       },
       "dustbowl.lab is already in "},
      {"a file changed on the shelf since",
       [](const std::string&, const std::string& parked) {
         Overwrite(platform::JoinPath(parked, "dustbowl.lab"), "changed on the shelf");
       },
       "dustbowl.lab was changed or replaced."},
      {"a file gone from the shelf",
       [](const std::string&, const std::string& parked) {
         std::filesystem::remove(platform::JoinPath(parked, "dustbowl.rcm"));
       },
       "dustbowl.rcm is no longer there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree here;
    const std::string folder = here.MakeFolder("game");
    for (const auto& [name, bytes] : kDustBowl) {
      here.Write("game/" + name, bytes);
    }
    const ShelfMove parked =
        PutOnShelf(system, finisher, here.Path("data/versions"), folder, kDustBowlNames);
    ASSERT_TRUE(parked.ok()) << parked.error;
    std::vector<platform::FileStamp> stamps;
    for (const StepFile& file : parked.files) {
      stamps.push_back(file.stamp);
    }
    c.meanwhile(folder, parked.folder);
    const Files gameBefore = Snapshot(folder);
    const Files shelfBefore = Snapshot(parked.folder);

    const ShelfMove back =
        TakeFromShelf(system, finisher, parked.folder, folder, kDustBowlNames, &stamps);
    EXPECT_FALSE(back.ok());
    EXPECT_NE(back.error.find(c.expected), std::string::npos) << back.error;
    EXPECT_EQ(Snapshot(folder), gameBefore);
    EXPECT_EQ(Snapshot(parked.folder), shelfBefore);
  }
}

// A system whose folders all lie on file systems of their own, as with a shelf on another drive.
class SeparateDrives final : public ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;
  bool SameFileSystem(const std::string&, const std::string&) override { return false; }
};

TEST_F(VersionShelfTest, AShelfOnAnotherDriveIsRefusedBeforeAnythingMoves) {
  WriteGame(kDustBowl);
  SeparateDrives drives(system);
  const ShelfMove refused = PutOnShelf(drives, finisher, shelf, game, kDustBowlNames);
  EXPECT_NE(refused.error.find("is on another drive than " + game), std::string::npos)
      << refused.error;
  EXPECT_EQ(Snapshot(game), kDustBowl);
  EXPECT_FALSE(Exists(shelf));

  const ShelfMove parked = PutOnShelf(system, finisher, shelf, game, kDustBowlNames);
  ASSERT_TRUE(parked.ok()) << parked.error;
  const ShelfMove stays = TakeFromShelf(drives, finisher, parked.folder, game, kDustBowlNames);
  EXPECT_NE(stays.error.find("is on another drive than " + game), std::string::npos) << stays.error;
  EXPECT_EQ(Snapshot(parked.folder), kDustBowl);
  EXPECT_EQ(Snapshot(game), Files());
}

TEST_F(VersionShelfTest, OnlyFoldersOfOneWholeMapAreListed) {
  for (const char* folder : {"alone~1", "nodescriptor~1", "two~1", "empty~1"}) {
    tree.MakeFolder(std::string("data/versions/") + folder);
  }
  tree.Write("data/versions/alone~1/alone.rcm", Descriptor("Alone"));
  tree.Write("data/versions/nodescriptor~1/nodescriptor.lab", "lab");
  tree.Write("data/versions/two~1/one.rcm", Descriptor("One"));
  tree.Write("data/versions/two~1/two.rcm", Descriptor("Two"));
  const std::vector<ShelvedMap> listed = ListShelf(system, shelf);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].folder, "alone~1");
  EXPECT_EQ(listed[0].key, "ALONE");
  EXPECT_TRUE(ListShelf(system, tree.Path("data/none")).empty());
}

// Stopped dead after every number of changes to the disk, with and without losing what was not
// synced, a move onto the shelf or off it leaves the map whole in the game folder or on the
// shelf once the next start has recovered, every byte as it was; and what a move that ran to its
// end left is durable.
TEST(VersionShelfCrashTest, AMoveStoppedAnywhereLeavesTheMapWholeOnOneSide) {
  for (const bool onto : {true, false}) {
    for (const bool powerCut : {false, true}) {
      for (int changes = 0;; ++changes) {
        SCOPED_TRACE(std::string(onto ? "onto the shelf, " : "off the shelf, ") +
                     (powerCut ? "power cut" : "crash") + " after " + std::to_string(changes));
        TempTree tree;
        const std::string game = tree.MakeFolder("game");
        const std::string shelf = tree.Path("data/versions");
        tree.MakeFolder("data");
        for (const auto& [name, bytes] : kDustBowl) {
          tree.Write("game/" + name, bytes);
        }
        JournalFinisher finisher;
        std::string parked;
        if (!onto) {
          parked =
              PutOnShelf(platform::NativeSystem(), finisher, shelf, game, kDustBowlNames).folder;
          ASSERT_FALSE(parked.empty());
        }
        bool crashed = false;
        {
          CrashingSystem system(platform::NativeSystem(), tree.Path("state"),
                                tree.MakeFolder("graveyard"));
          system.CrashAfter(changes, powerCut);
          if (onto) {
            PutOnShelf(system, finisher, shelf, game, kDustBowlNames);
          } else {
            TakeFromShelf(system, finisher, parked, game, kDustBowlNames);
          }
          finisher.Wait();
          crashed = system.Crashed();
          if (!crashed && powerCut) {
            // The power goes right after the move: what it left must be durable by then.
            system.CrashAfter(system.Changes(), true);
            system.Change();
          }
        }
        {
          CrashingSystem next(platform::NativeSystem(), tree.Path("state"), tree.Path("graveyard"));
          RecoverUnfinishedWork(next, {game});
        }
        Files onShelf;
        for (const ShelvedMap& map : ListShelf(platform::NativeSystem(), shelf)) {
          onShelf = Snapshot(platform::JoinPath(shelf, map.folder));
        }
        const Files inGame = Snapshot(game);
        EXPECT_TRUE((inGame == kDustBowl && onShelf.empty()) ||
                    (inGame.empty() && onShelf == kDustBowl))
            << inGame.size() << " files in the game folder, " << onShelf.size() << " on the shelf";
        if (!crashed) {
          EXPECT_EQ(onto ? onShelf : inGame, kDustBowl) << "the finished move did not last";
        }
        for (const auto& [name, bytes] : Snapshot(tree.Path("state"))) {
          EXPECT_FALSE(name.ends_with(kJournalExtension)) << "a journal stayed: " << name;
        }
        if (!crashed) {
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexim::testing
