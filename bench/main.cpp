// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark program: the program's own work beside the file system's floor for it, on
// folders of 1,000, 10,000 and 50,000 maps made for the run and removed after it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bench_support.h"
#include "map_folders.h"
#include "table_reporter.h"

#ifdef VEXIM_BENCH_WINDOW
#include <QApplication>
#endif

int main(int argc, char** argv) {
  using namespace vexim::bench;
  std::atexit(RemoveBenchmarkFolders);
  // The journals of the operations timed go into a state folder of the run's own, and the
  // windows' notes on maps into a data folder of its own: never into the user's.
  try {
    ::setenv("XDG_STATE_HOME", StateFolder().c_str(), 1);
    ::setenv("XDG_DATA_HOME", NewDataFolder().c_str(), 1);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }

  // --table: the console output, then the Markdown table of figures and ratios.
  bool table = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0) {
      table = true;
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      argv[--argc] = nullptr;
      --i;
    }
  }

#ifdef VEXIM_BENCH_WINDOW
  // The window benchmark needs no display.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
#endif

  // Each floor runs just before the operations measured against it, so that both meet the
  // machine in much the same state.
  const struct {
    const char* name;
    void (*function)(benchmark::State&);
  } benchmarks[] = {
      {"BM_RawScan", BM_RawScan},
      {"BM_Refresh", BM_Refresh},
      {"BM_RefreshByLevelName", BM_RefreshByLevelName},
#ifdef VEXIM_BENCH_WINDOW
      {"BM_WindowRefresh", BM_WindowRefresh},
      {"BM_Filter", BM_Filter},
      {"BM_FilterTag", BM_FilterTag},
      {"BM_FilterTagWordFav", BM_FilterTagWordFav},
      {"BM_TagMaps", BM_TagMaps},
#endif
      {"BM_RawRename", BM_RawRename},
      {"BM_MoveToBackup", BM_MoveToBackup},
      {"BM_MoveToBackupDurable", BM_MoveToBackupDurable},
      {"BM_MoveToBackupUnjournaled", BM_MoveToBackupUnjournaled},
      {"BM_RawUnlink", BM_RawUnlink},
      {"BM_DeleteMaps", BM_DeleteMaps},
  };
  for (const auto& entry : benchmarks) {
    benchmark::RegisterBenchmark(entry.name, entry.function)->Apply(MapCounts);
  }
  // The first refresh after the machine starts, with the page cache dropped before each run.
  benchmark::RegisterBenchmark("BM_RawScanCold", BM_RawScanCold)->Apply(ColdMapCounts);
  benchmark::RegisterBenchmark("BM_RefreshCold", BM_RefreshCold)->Apply(ColdMapCounts);
  benchmark::RegisterBenchmark("BM_RawSwitchAndHash", BM_RawSwitchAndHash)->Apply(SetMapCounts);
  benchmark::RegisterBenchmark("BM_ApplySet", BM_ApplySet)->Apply(SetMapCounts);
  benchmark::RegisterBenchmark("BM_RawSwitch", BM_RawSwitch)->Apply(SetMapCounts);
  benchmark::RegisterBenchmark("BM_ApplySetWarm", BM_ApplySetWarm)->Apply(SetMapCounts);
  benchmark::RegisterBenchmark("BM_Jdupes", BM_Jdupes)->Apply(DuplicateMapCounts);
  benchmark::RegisterBenchmark("BM_Rmlint", BM_Rmlint)->Apply(DuplicateMapCounts);
  benchmark::RegisterBenchmark("BM_FindDuplicates", BM_FindDuplicates)->Apply(DuplicateMapCounts);
  benchmark::RegisterBenchmark("BM_FindDuplicatesCached", BM_FindDuplicatesCached)
      ->Apply(DuplicateMapCounts);
#ifdef VEXIM_BENCH_INSTALL
  benchmark::RegisterBenchmark("BM_RawUnpack", BM_RawUnpack)->Apply(ArchiveMaps);
  benchmark::RegisterBenchmark("BM_InstallArchive", BM_InstallArchive)->Apply(ArchiveMaps);
#endif

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  if (table) {
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  RemoveBenchmarkFolders();
  return 0;
}
