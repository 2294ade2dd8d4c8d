// SPDX-License-Identifier: GPL-3.0-or-later
// A real process killed in the middle of a large move, then the next start: whatever the kill
// left, the recovery finishes the move from the journal, every map ends whole on one side with
// every byte it had, and no journal stays behind.

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalogue/refresh.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/operations/recovery.h"
#include "core/platform/platform.h"
#include "fake_user_interface.h"
#include "temp_tree.h"

extern char** environ;

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Enough maps that the move runs for a good part of a second, so that the kill lands in it.
constexpr std::size_t kMaps = 12000;
// The helper is killed once this many files stand in the backup folder: well into the move,
// and far from its end.
constexpr std::size_t kFilesMovedBeforeTheKill = 300;

// Map k: a descriptor and a .lab, and for two maps in three an .itm too; every file's bytes
// its own, so that a file that lands in the wrong place or changes is told.
Files MapOf(std::size_t k) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "map%05zu", k);
  Files files = {{std::string(stem) + ".rcm", Descriptor("Level " + std::to_string(k))},
                 {std::string(stem) + ".lab", std::string(stem) + " lab"}};
  if (k % 3 != 0) {
    files[std::string(stem) + ".itm"] = std::string(stem) + " itm";
  }
  return files;
}

// The entries of a folder other than "." and "..", counted up to `enough`.
std::size_t CountEntries(const std::string& folder, std::size_t enough) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    return 0;
  }
  std::size_t count = 0;
  while (count < enough) {
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      break;
    }
    const std::string name = entry->d_name;
    count += name != "." && name != ".." ? 1 : 0;
  }
  ::closedir(directory);
  return count;
}

bool HoldsAJournal(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(directory)) {
    found = found || std::string(entry->d_name).ends_with(kJournalExtension);
  }
  ::closedir(directory);
  return found;
}

// The helper's process; killed and reaped where a test ends before it did.
struct Child {
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
};

TEST(KillTest, AMoveKilledMidwayIsFinishedByTheNextStart) {
  TempTree tree;
  // The helper takes its state folder from this process's environment.
  const ScopedStateFolder state(tree.Path("state"));
  const std::string journals = tree.Path("state/vexim");
  const std::string game = tree.MakeFolder("game");
  const std::string backup = tree.MakeFolder("backup");
  std::vector<Files> maps;
  for (std::size_t k = 0; k < kMaps; ++k) {
    maps.push_back(MapOf(k));
    for (const auto& [name, bytes] : maps.back()) {
      tree.Write("game/" + name, bytes);
    }
  }

  Child helper;
  const std::string program = VEXIM_MOVE_HELPER;
  std::vector<char*> arguments = {const_cast<char*>(program.c_str()),
                                  const_cast<char*>(game.c_str()),
                                  const_cast<char*>(backup.c_str()), nullptr};
  ASSERT_EQ(
      ::posix_spawn(&helper.pid, program.c_str(), nullptr, nullptr, arguments.data(), environ), 0)
      << program;

  // Killed as soon as its journal is written and the first few hundred files have gone over;
  // a machine fast enough to finish the whole move first is checked all the same.
  int status = 0;
  bool exited = false;
  bool journalSeen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    if (::waitpid(helper.pid, &status, WNOHANG) == helper.pid) {
      exited = true;
      helper.pid = -1;
      break;
    }
    journalSeen = journalSeen || HoldsAJournal(journals);
    if (journalSeen && CountEntries(backup, kFilesMovedBeforeTheKill) >= kFilesMovedBeforeTheKill) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the helper neither moved nor ended";
    ::usleep(200);
  }
  if (!exited) {
    ::kill(helper.pid, SIGKILL);
    ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
    helper.pid = -1;
  }
  if (!WIFSIGNALED(status)) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the helper's move failed on its own";
  }
  const bool stoppedMidway = HoldsAJournal(journals);
  RecordProperty("stopped_midway", stoppedMidway ? "yes" : "no, the move had ended");
  if (!stoppedMidway) {
    std::printf("The helper ended its move before the kill; nothing was left to recover.\n");
  }

  // The next start, in this process, over the same folders and the same state folder.
  FakeUserInterface userInterface;
  Library library(platform::NativeSystem(), userInterface);
  library.settings.gameDirectory = game;
  library.settings.backupDirectory = backup;
  library.settings.stockLevelsListed = false;
  RecoverInterruptedWork(library);
  EXPECT_EQ(userInterface.recovery.empty(), !stoppedMidway) << userInterface.recovery;

  Files inGame = Snapshot(game);
  Files inBackup = Snapshot(backup);
  std::size_t broken = 0;
  std::size_t leftInGame = 0;
  for (const Files& map : maps) {
    const auto countOn = [&](const Files& side) {
      std::size_t found = 0;
      for (const auto& [name, bytes] : map) {
        const auto file = side.find(name);
        found += file != side.end() && file->second == bytes ? 1 : 0;
      }
      return found;
    };
    const std::size_t onGame = countOn(inGame);
    const std::size_t onBackup = countOn(inBackup);
    const bool whole =
        (onGame == map.size() && onBackup == 0) || (onBackup == map.size() && onGame == 0);
    if (!whole && ++broken <= 10) {
      ADD_FAILURE() << map.begin()->first << ": " << onGame << " files whole in the game folder, "
                    << onBackup << " in the backup folder, of " << map.size();
    }
    leftInGame += onGame == map.size() ? 1 : 0;
    for (const auto& [name, bytes] : map) {
      inGame.erase(name);
      inBackup.erase(name);
    }
  }
  EXPECT_EQ(broken, 0u) << "maps not whole on one side";
  // No clash anywhere: the recovery takes every map where the move was taking it.
  EXPECT_EQ(leftInGame, 0u) << "maps the finished move left in the game folder";
  EXPECT_EQ(inGame, Files{}) << "files of no map in the game folder";
  EXPECT_EQ(inBackup, Files{}) << "files of no map in the backup folder";
  // Nor one half written, anywhere in the state folder.
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(tree.Path("state"), error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    EXPECT_FALSE(entry->path().filename().string().ends_with(kJournalExtension))
        << "a journal stayed: " << entry->path();
  }
  EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace vexim::testing
