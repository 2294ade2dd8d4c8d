// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the install tests share: a game folder and a backup folder in a temporary tree, and the
// state of the disk to compare before and after.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/install/map_install.h"
#include "core/platform/platform.h"
#include "temp_tree.h"

namespace vexim::testing {

using Files = std::map<std::string, std::string>;

// Everything an install could touch: both folders, and the tree around them, where an entry
// that climbed out of the target would land.
struct Disk {
  Files game;
  Files backup;
  Files around;
  bool operator==(const Disk&) const = default;
};

inline void PrintTo(const Disk& disk, std::ostream* out) {
  for (const auto& [label, files] :
       {std::pair{"game", &disk.game}, {"backup", &disk.backup}, {"around", &disk.around}}) {
    *out << label << ":";
    for (const auto& [name, bytes] : *files) {
      *out << " " << name << "(" << bytes.size() << ")";
    }
    *out << "\n";
  }
}

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture()
      : game(tree.MakeFolder("game")),
        backup(tree.MakeFolder("backup")),
        folders{game, backup, GameSide} {}

  Disk Look() const { return {Snapshot(game), Snapshot(backup), Snapshot(tree.root())}; }

  // The disk as `before`, with `files` added to the game folder.
  static Disk With(Disk before, const Files& files) {
    before.game.insert(files.begin(), files.end());
    return before;
  }

  TempTree tree;
  std::string game;
  std::string backup;
  InstallFolders folders;
  platform::System& system = platform::NativeSystem();
};

inline std::vector<MapKey> KeysOf(const InstallPlan& plan) {
  std::vector<MapKey> keys;
  for (const PlannedMap& map : plan.maps) {
    keys.push_back(map.key);
  }
  return keys;
}

}  // namespace vexim::testing
