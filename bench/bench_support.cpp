// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "core/platform/platform.h"

namespace vexim::bench {

// Lets a benchmark start from known folders and a known cache state, or be skipped with a reason.
// A failed fixture comes back as null, so callers return before touching it. The cold benchmarks
// call DropPageCache at the start of each iteration, and LeanLibrary supplies the library whose
// refreshed rows the last function picks from.
const MapFolders* FoldersOrSkip(benchmark::State& state) {
  try {
    return &FoldersFor(static_cast<std::size_t>(state.range(0)));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

void ColdMapCounts(benchmark::internal::Benchmark* benchmark) {
  // The count is fixed at three, so the benchmark library does not repeat the cold reads to fill
  // its minimum time.
  benchmark->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark->ComputeStatistics("min", [](const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
  });
}

bool DropPageCache(benchmark::State& state) {
  // The sync has to come before the drop, because the kernel discards only clean pages and
  // unwritten ones would stay cached.
  state.PauseTiming();
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  const bool dropped = fd >= 0 && ::write(fd, "3", 1) == 1;
  if (fd >= 0) {
    ::close(fd);
  }
  state.ResumeTiming();
  if (!dropped) {
    state.SkipWithError(
        "the page cache cannot be dropped here (it takes root and a writable "
        "/proc/sys/vm/drop_caches): the cold benchmarks are skipped");
  }
  return dropped;
}

LeanLibrary::LeanLibrary(const MapFolders& folders, bool sortByFile, platform::System& system)
    : library(system, userInterface) {
  library.settings.gameDirectory = folders.game;
  library.settings.backupDirectory = folders.backup;
  library.settings.sortByFile = sortByFile;
  library.settings.stockLevelsListed = true;
  // As the program has it.
  library.journalFinisher.SetInBackground(true);
}

std::vector<std::size_t> RowsOfEveryTenthGameMap(const Library& library) {
  const std::vector<MapKey>& keys = library.sides[static_cast<int>(GameSide)].keys;
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    long number = MapNumberOfKey(keys[row]);
    // Negative numbers need their own test, since -10 % 10 is also 0. Of maps 9, 10 and 11, only
    // the row of 10 is kept.
    if (number >= 0 && number % 10 == 0) {
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace vexim::bench
