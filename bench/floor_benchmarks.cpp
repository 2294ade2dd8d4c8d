// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under each operation: the bare system calls the work cannot do without, with no
// bookkeeping at all. The program's figures are read as ratios to these, taken in the same run.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace vexim::bench {

namespace {

// Reads a descriptor up to the end of its NAME: line. True when there was one.
bool ReadUpToNameLine(int fd) {
  char buffer[4096];
  std::size_t have = 0;
  while (have < sizeof buffer) {
    ssize_t got = ::read(fd, buffer + have, sizeof buffer - have);
    if (got <= 0) {
      return false;
    }
    have += static_cast<std::size_t>(got);
    std::string_view text(buffer, have);
    std::size_t label = text.find("NAME:");
    if (label != std::string_view::npos && text.find('\n', label) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// Lists the game folder, then opens and reads each descriptor one after another: the
// sequential floor of a refresh. Gives how many descriptors had their NAME: line.
std::size_t ScanInTurn(const MapFolders& folders, benchmark::State& state) {
  std::size_t named = 0;
  DIR* dir = ::opendir(folders.game.c_str());
  if (dir == nullptr) {
    state.SkipWithError("cannot list the game folder");
    return 0;
  }
  const int dirFd = ::dirfd(dir);
  std::vector<std::string> descriptors;
  while (struct dirent* entry = ::readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length >= 4 && std::memcmp(entry->d_name + length - 4, ".rcm", 4) == 0) {
      descriptors.emplace_back(entry->d_name);
    }
  }
  for (const std::string& name : descriptors) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    named += ReadUpToNameLine(fd) ? 1 : 0;
    ::close(fd);
  }
  ::closedir(dir);
  return named;
}

void RunRawScan(benchmark::State& state, bool cold) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  std::size_t named = 0;
  for (auto _ : state) {
    if (cold && !DropPageCache(state)) {
      return;
    }
    named = ScanInTurn(*folders, state);
    benchmark::DoNotOptimize(named);
  }
  if (named != folders->maps) {
    state.SkipWithError("not every descriptor had its NAME: line");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(folders->maps));
}

}  // namespace

void BM_RawScan(benchmark::State& state) {
  RunRawScan(state, false);
}

void BM_RawScanCold(benchmark::State& state) {
  RunRawScan(state, true);
}

namespace {

// The full paths of the selected maps' files in one folder.
std::vector<std::string> PathsIn(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    paths.push_back(folder + "/" + name);
  }
  return paths;
}

}  // namespace

void BM_RawRename(benchmark::State& state) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  const std::vector<std::string> names = folders->FilesOfEveryTenthGameMap();
  const std::vector<std::string> inGame = PathsIn(folders->game, names);
  const std::vector<std::string> inBackup = PathsIn(folders->backup, names);
  for (auto _ : state) {
    bool done = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      done = std::rename(inGame[i].c_str(), inBackup[i].c_str()) == 0 && done;
    }

    state.PauseTiming();
    for (std::size_t i = 0; i < names.size(); ++i) {
      done = std::rename(inBackup[i].c_str(), inGame[i].c_str()) == 0 && done;
    }
    if (!done) {
      state.SkipWithError("a rename failed");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size() / 3));
}

void BM_RawUnlink(benchmark::State& state) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  const std::vector<std::size_t> chosen = folders->EveryTenthGameMap();
  const std::vector<std::string> paths =
      PathsIn(folders->game, folders->FilesOfEveryTenthGameMap());
  if (!RenewEveryTenthGameMap(*folders)) {
    state.SkipWithError("cannot write the maps to delete afresh");
    return;
  }
  for (auto _ : state) {
    bool done = true;
    for (const std::string& path : paths) {
      done = ::unlink(path.c_str()) == 0 && done;
    }

    state.PauseTiming();
    for (std::size_t k : chosen) {
      done = WriteMap(folders->game, k) && done;
    }
    if (!done) {
      state.SkipWithError("an unlink or the re-creation failed");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(chosen.size()));
}

}  // namespace vexim::bench
