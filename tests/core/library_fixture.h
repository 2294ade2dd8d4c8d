// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/refresh.h"
#include "core/catalogue/scan.h"
#include "core/operations/library.h"
#include "core/platform/platform.h"
#include "fake_user_interface.h"
#include "memory_file.h"
#include "temp_tree.h"

namespace vexim::testing {

// A game folder and a backup folder in a fresh temporary tree, a library pointed at them and
// the fake user interface it reports to.
class LibraryTest : public ::testing::Test {
 protected:
  explicit LibraryTest(platform::System& system = platform::NativeSystem())
      : state(stateTree.Path("state")), library(system, userInterface) {
    library.settings.gameDirectory = tree.MakeFolder("game");
    library.settings.backupDirectory = tree.MakeFolder("backup");
  }

  // The fake user interface only writes down a call that breaks the display lists' contract;
  // this is where it fails the test.
  void TearDown() override {
    EXPECT_EQ(userInterface.Misuses(), std::vector<std::string>{})
        << "the core misused a display list";
  }

  // Scans the game folder as a refresh would, and gives its (key, level name) rows in key order.
  std::vector<std::pair<std::string, std::string>> Scan() {
    SideCatalogue& game = library.Side(GameSide);
    game.keys.clear();
    game.names.clear();
    game.handle = library.system.OpenDirectory(library.settings.gameDirectory);
    std::size_t added = ScanMapDirectory(library, GameSide);
    EXPECT_EQ(added, game.keys.size());
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t i = 0; i < game.keys.size(); ++i) {
      rows.emplace_back(game.keys[i], game.names[i]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::string Game(const std::string& name = "") const { return tree.Path("game/" + name); }
  std::string Backup(const std::string& name = "") const { return tree.Path("backup/" + name); }

  void Refresh() { ASSERT_EQ(RefreshCatalogue(library), RefreshResult::kDone); }
  // The row of a key on a side; the side's row count when the key is not listed.
  std::size_t Row(MapSide side, const std::string& key) {
    const std::vector<std::string>& keys = library.Side(side).keys;
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  }
  FakeDisplayList& List(MapSide side) {
    return side == GameSide ? userInterface.game : userInterface.backup;
  }

  TempTree tree;
  // The operations' journals go into a tree of their own, not into the user's state folder.
  TempTree stateTree;
  ScopedStateFolder state;
  FakeUserInterface userInterface;
  Library library;
};

}  // namespace vexim::testing
