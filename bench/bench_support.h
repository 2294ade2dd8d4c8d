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

#include "core/library.h"
#include "fake_user_interface.h"
#include "map_folders.h"
#include "core/platform/platform.h"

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
class UnjournaledSystem final : public platform::System {
 public:
  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override {
    return real_.OpenDirectory(path);
  }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& path) override {
    return real_.OpenFile(path);
  }
  std::optional<platform::FileStatus> Status(const std::string& path) override {
    return real_.Status(path);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return real_.ReplaceFile(path, contents);
  }
  bool MakeDirectory(const std::string& path) override { return real_.MakeDirectory(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return real_.RemoveEmptyDirectory(path);
  }
  std::string LastError() const override { return real_.LastError(); }
  std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
    return real_.FreeSpace(path);
  }
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return real_.SameFileSystem(a, b);
  }
  bool SameDirectory(const std::string& a, const std::string& b) override {
    return real_.SameDirectory(a, b);
  }
  std::unique_ptr<platform::WriteWatch> WatchWrites(
      const std::vector<std::string>& folders) override {
    return real_.WatchWrites(folders);
  }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  std::string AbsolutePath(const std::string& path) override { return real_.AbsolutePath(path); }
  bool ChangeDirectory(const std::string& path) override { return real_.ChangeDirectory(path); }
  std::string HomeDirectory() override { return real_.HomeDirectory(); }
  std::string StateDirectory() override { return {}; }
  bool SyncDirectory(const std::string& path) override { return real_.SyncDirectory(path); }
  std::string DefaultGameDirectory() override { return real_.DefaultGameDirectory(); }
  std::vector<std::string> PickableRoots() override { return real_.PickableRoots(); }
  platform::ProcessStart StartProcess(const std::string& program,
                                      const std::vector<std::string>& arguments) override {
    return real_.StartProcess(program, arguments);
  }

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
void BM_MoveToBackupUnjournaled(benchmark::State& state);
void BM_DeleteMaps(benchmark::State& state);
void BM_RawScan(benchmark::State& state);
void BM_RawScanCold(benchmark::State& state);
void BM_RefreshCold(benchmark::State& state);
void BM_RawRename(benchmark::State& state);
void BM_RawUnlink(benchmark::State& state);
void BM_WindowRefresh(benchmark::State& state);

// Installing from a downloaded archive: one zip of 1,000 maps (ArchiveMaps), beside its floor.
void ArchiveMaps(benchmark::internal::Benchmark* benchmark);
void BM_RawUnpack(benchmark::State& state);
void BM_InstallArchive(benchmark::State& state);

}  // namespace vexim::bench
