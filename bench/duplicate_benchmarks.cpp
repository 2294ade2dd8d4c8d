// SPDX-License-Identifier: GPL-3.0-or-later
// The search for duplicates among 50,000 game maps and 5,000 parked (DuplicateFoldersFor), warm,
// beside two duplicate finders that Debian packages, run on the same two folders in the same
// run: `jdupes -r -q` and `rmlint -T df` with its output thrown away. Each is timed from its
// start to its end as a child process, and each run first once untimed, so that every file it
// reads is in the page cache.
//
// BM_FindDuplicates searches with an empty hash cache each time; BM_FindDuplicatesCached searches
// again after one search has filled it, as the window does when it is opened a second time, and
// must open no file (the counter `files_opened` says how many it did).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/catalogue/refresh.h"
#include "core/duplicates/duplicates.h"
#include "core/operations/library.h"
#include "counting_system.h"
#include "fake_user_interface.h"
#include "map_folders.h"

extern char** environ;

namespace vexim::bench {

namespace {

const DuplicateFolders* DuplicateFoldersOrSkip(benchmark::State& state) {
  try {
    return &DuplicateFoldersFor(static_cast<std::size_t>(state.range(0)));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

// Runs a program with its output and errors thrown away, in the benchmarks' scratch folder (so
// that whatever it writes by default lands there); true when it ended with status 0.
bool RunQuietly(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, ScratchFolder().c_str());
  pid_t child = 0;
  const bool started =
      ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void RunFinder(benchmark::State& state, const std::vector<std::string>& options,
               const char* package) {
  const DuplicateFolders* folders = DuplicateFoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  std::vector<std::string> arguments = options;
  arguments.push_back(folders->game);
  arguments.push_back(folders->backup);
  if (!RunQuietly(arguments)) {
    const std::string why = std::string(package) + " did not run (is the package " + package +
                            " installed? bench/run installs it)";
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    if (!RunQuietly(arguments)) {
      const std::string why = std::string(package) + " failed";
      state.SkipWithError(why.c_str());
      return;
    }
  }
}

// The library the search runs in, on a system that counts the files opened and whose clock runs
// an hour ahead: the folders were written moments ago, and the cache keeps the hashes only of
// files whose times have settled, as a player's maps have.
struct SearchLibrary {
  explicit SearchLibrary(const DuplicateFolders& folders) : library(system, userInterface) {
    system.clockAhead = std::chrono::hours(1);
    library.settings.gameDirectory = folders.game;
    library.settings.backupDirectory = folders.backup;
    library.settings.stockLevelsListed = true;
  }
  testing::CountingSystem system;
  testing::FakeUserInterface userInterface;
  Library library;
};

// What the search found is what the folders were made with: every duplicate and version, and
// nothing else.
bool FoundAsMade(const DuplicatesFound& found, const DuplicateFolders& folders) {
  const auto duplicates = static_cast<std::size_t>(std::count_if(
      found.groups.begin(), found.groups.end(),
      [](const DuplicateGroup& group) { return group.kind == DuplicateKind::kDuplicates; }));
  return found.error.empty() && !found.cancelled && found.unreadable.empty() &&
         duplicates == folders.duplicateGroups &&
         found.groups.size() - duplicates == folders.versionGroups;
}

void RunSearch(benchmark::State& state, bool cached) {
  const DuplicateFolders* folders = DuplicateFoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  SearchLibrary search(*folders);
  Library& library = search.library;
  if (!library.system.StateDirectory().starts_with(StateFolder() + "/")) {
    state.SkipWithError("the hash cache would not go into the benchmarks' own state folder");
    return;
  }
  if (RefreshCatalogue(library) != RefreshResult::kDone) {
    state.SkipWithError("the refresh could not open the folders");
    return;
  }
  // The first search, untimed, warms the page cache, and for the cached search the hash cache.
  library.hashes.Forget(library.system);
  if (!FoundAsMade(FindDuplicates(library, library.hashes), *folders)) {
    state.SkipWithError("the search did not find the duplicates and versions the folders hold");
    return;
  }
  int opened = 0;
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      library.hashes.Forget(library.system);
      state.ResumeTiming();
    }
    search.system.reads = 0;
    const DuplicatesFound found = FindDuplicates(library, library.hashes);

    state.PauseTiming();
    opened = std::max(opened, search.system.reads.load());
    if (!FoundAsMade(found, *folders)) {
      state.SkipWithError("the search did not find the duplicates and versions the folders hold");
      return;
    }
    if (cached && opened != 0) {
      state.SkipWithError("the search with the hash cache opened a file whose stamp is unchanged");
      return;
    }
    state.ResumeTiming();
  }
  library.hashes.Forget(library.system);
  state.counters["files_opened"] = opened;
  state.counters["folders_mb"] = static_cast<double>(folders->bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * static_cast<long>(folders->maps * 11 / 10));
}

}  // namespace

void DuplicateMapCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(50000)->Unit(benchmark::kMillisecond);
  benchmark->ComputeStatistics("min", [](const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
  });
}

void BM_Jdupes(benchmark::State& state) {
  RunFinder(state, {"jdupes", "-r", "-q"}, "jdupes");
}
void BM_Rmlint(benchmark::State& state) {
  RunFinder(state, {"rmlint", "-T", "df", "--without-fiemap", "-o", "summary:/dev/null"}, "rmlint");
}
void BM_FindDuplicates(benchmark::State& state) {
  RunSearch(state, false);
}
void BM_FindDuplicatesCached(benchmark::State& state) {
  RunSearch(state, true);
}

}  // namespace vexim::bench
