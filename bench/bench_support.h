// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks share: the sizes they run at, and a library on the fixture's folders
// with the fake user interface.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/operations/library.h"
#include "core/platform/platform.h"
#include "fake_user_interface.h"
#include "forwarding_system.h"
#include "map_folders.h"

namespace vexim::bench {

// Every benchmark runs on 1,000, 10,000 and 50,000 maps, in milliseconds. The figure to read is
// the wall-clock time ("Time", real_time): most of the work is the kernel's, and the user waits
// for all of it. (UseRealTime would say the same but put "/real_time" into every name.) With
// repetitions, the fastest one is reported too ("_min"): on a machine that other work shares,
// whatever else runs only ever adds time, so the fastest repetition is the closest to the cost.
inline void MapCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
  benchmark->ComputeStatistics("min", [](const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
  });
}

// The fixture for the benchmark's size, or nothing after reporting why it could not be made.
const MapFolders* FoldersOrSkip(benchmark::State& state);

// The first look after the machine starts: 10,000 and 50,000 maps, with nothing cached.
void ColdMapCounts(benchmark::internal::Benchmark* benchmark);
// Writes everything out and drops the kernel's page cache, so that the next reads go to the
// disk; the time it takes is not counted. False, after saying why, where the system does not permit
// it: the benchmark is then skipped, never run warm under a cold name.
bool DropPageCache(benchmark::State& state);

// The system as it is, except that it keeps no state folder: an operation then runs without a
// journal, as it did before it had one. The measure of what the journal costs.
class UnjournaledSystem final : public testing::ForwardingSystem {
 public:
  UnjournaledSystem() : ForwardingSystem(platform::NativeSystem()) {}
  std::string StateDirectory() override { return {}; }

 private:
  platform::System& real_ = platform::NativeSystem();
};

struct LeanLibrary {
  LeanLibrary(const MapFolders& folders, bool sortByFile,
              platform::System& system = platform::NativeSystem());

  testing::FakeUserInterface userInterface;
  Library library;
};

// The game-side rows of the maps the move and delete benchmarks select, after a refresh.
std::vector<std::size_t> RowsOfEveryTenthGameMap(const Library& library);

}  // namespace vexim::bench

namespace vexim::bench {

// The benchmarks, registered by the program's main in the order they run.
void BM_Refresh(benchmark::State& state);
void BM_RefreshByLevelName(benchmark::State& state);
void BM_MoveToBackup(benchmark::State& state);
void BM_MoveToBackupDurable(benchmark::State& state);
void BM_MoveToBackupUnjournaled(benchmark::State& state);
void BM_DeleteMaps(benchmark::State& state);
void BM_RawScan(benchmark::State& state);
void BM_RawScanCold(benchmark::State& state);
void BM_RefreshCold(benchmark::State& state);
void BM_RawRename(benchmark::State& state);
void BM_RawUnlink(benchmark::State& state);
void BM_WindowRefresh(benchmark::State& state);
void BM_Filter(benchmark::State& state);
void BM_FilterTag(benchmark::State& state);
void BM_FilterTagWordFav(benchmark::State& state);
void BM_TagMaps(benchmark::State& state);

// A switch to a map set among 50,000 maps (SetMapCounts), cold and with the hash cache warm,
// beside its floors.
void SetMapCounts(benchmark::internal::Benchmark* benchmark);
void BM_RawSwitchAndHash(benchmark::State& state);
void BM_ApplySet(benchmark::State& state);
void BM_RawSwitch(benchmark::State& state);
void BM_ApplySetWarm(benchmark::State& state);

// The search for duplicates among 50,000 maps (DuplicateMapCounts), beside two duplicate finders
// Debian packages, run on the same folders as child processes.
void DuplicateMapCounts(benchmark::internal::Benchmark* benchmark);
void BM_Jdupes(benchmark::State& state);
void BM_Rmlint(benchmark::State& state);
void BM_FindDuplicates(benchmark::State& state);
void BM_FindDuplicatesCached(benchmark::State& state);

// Installing from a downloaded archive: one zip of 1,000 maps (ArchiveMaps), beside its floor.
void ArchiveMaps(benchmark::internal::Benchmark* benchmark);
void BM_RawUnpack(benchmark::State& state);
void BM_InstallArchive(benchmark::State& state);

}  // namespace vexim::bench
