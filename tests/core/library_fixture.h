#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_windows.h"
#include "library.h"
#include "memory_file.h"
#include "platform/platform.h"
#include "temp_tree.h"

namespace vexim::testing {

// A game folder and a backup folder in a fresh temporary tree, a library pointed at them and
// the fake windows it reports to.
class LibraryTest : public ::testing::Test {
 protected:
  explicit LibraryTest(platform::System& system = platform::NativeSystem())
      : library(system, windows) {
    library.settings.gameDirectory = tree.MakeFolder("game");
    library.settings.backupDirectory = tree.MakeFolder("backup");
  }

  // The fake windows only write down a call that breaks the display lists' contract; this is
  // where it fails the test.
  void TearDown() override {
    EXPECT_EQ(windows.Misuses(), std::vector<std::string>{}) << "the core misused a display list";
  }

  std::string Game(const std::string& name = "") const { return tree.Path("game/" + name); }
  std::string Backup(const std::string& name = "") const { return tree.Path("backup/" + name); }

  TempTree tree;
  FakeWindows windows;
  Library library;
};

}  // namespace vexim::testing
