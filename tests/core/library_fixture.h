#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_windows.h"
#include "library.h"
#include "platform/platform.h"
#include "temp_tree.h"

namespace vexim::testing {

// An InputFile over bytes held in memory.
class StringFile final : public platform::InputFile {
 public:
  explicit StringFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// A game folder and a backup folder in a fresh temporary tree, a library pointed at them and
// the fake windows it reports to.
class LibraryTest : public ::testing::Test {
 protected:
  explicit LibraryTest(platform::System& system = platform::NativeSystem())
      : library(system, windows) {
    library.settings.gameDirectory = tree.MakeFolder("game");
    library.settings.backupDirectory = tree.MakeFolder("backup");
  }

  std::string Game(const std::string& name = "") const { return tree.Path("game/" + name); }
  std::string Backup(const std::string& name = "") const { return tree.Path("backup/" + name); }

  TempTree tree;
  FakeWindows windows;
  Library library;
};

}  // namespace vexim::testing
