// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_reporter.h"

#include <cstdio>
#include <optional>

namespace vexim::bench {

namespace {

// `name` and the floors are benchmark names without a size; Finalize adds "/" and the size to look
// them up, so they must match the registered names exactly. A benchmark with no row here appears
// only in the console output.
struct Row {
  const char* name;
  const char* floor;  // what its ratio is taken to; none for a floor itself
  // Where there are two floors, the ratio is taken to the faster of them.
  const char* otherFloor = nullptr;
};

// The order of the table, and the floor each figure is read against.
constexpr Row kRows[] = {
    {"BM_RawScan", nullptr},
    {"BM_Refresh", "BM_RawScan"},
    {"BM_RefreshByLevelName", "BM_RawScan"},
    {"BM_RawScanCold", nullptr},
    {"BM_RefreshCold", "BM_RawScanCold"},
    {"BM_WindowRefresh", "BM_Refresh"},
    {"BM_Filter", nullptr},
    {"BM_FilterTag", nullptr},
    {"BM_FilterTagWordFav", nullptr},
    {"BM_TagMaps", nullptr},
    {"BM_RawRename", nullptr},
    {"BM_MoveToBackup", "BM_RawRename"},
    {"BM_MoveToBackupDurable", "BM_RawRename"},
    {"BM_MoveToBackupUnjournaled", "BM_RawRename"},
    {"BM_RawUnlink", nullptr},
    {"BM_DeleteMaps", "BM_RawUnlink"},
    {"BM_RawSwitchAndHash", nullptr},
    {"BM_ApplySet", "BM_RawSwitchAndHash"},
    {"BM_RawSwitch", nullptr},
    {"BM_ApplySetWarm", "BM_RawSwitch"},
    {"BM_Jdupes", nullptr},
    {"BM_Rmlint", nullptr},
    {"BM_FindDuplicates", "BM_Jdupes", "BM_Rmlint"},
    {"BM_FindDuplicatesCached", "BM_Jdupes", "BM_Rmlint"},
    {"BM_RawUnpack", nullptr},
    {"BM_InstallArchive", "BM_RawUnpack"},
};

// Kept as text because they complete the keys of `figures_`; their order must match the columns of
// the printed header.
constexpr const char* kSizes[] = {"1000", "10000", "50000"};

double Milliseconds(double time, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return time / 1e6;
    case benchmark::kMicrosecond:
      return time / 1e3;
    case benchmark::kMillisecond:
      return time;
    case benchmark::kSecond:
      return time * 1e3;
  }
  return time;
}

// The precision is chosen before rounding, so 9.999 still takes two decimals and comes out as
// "10.00 ms".
std::string Format(double milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text,
                milliseconds < 10    ? "%.2f ms"
                : milliseconds < 100 ? "%.1f ms"
                                     : "%.0f ms",
                milliseconds);
  return text;
}

}  // namespace

// May be called many times before Finalize; the figures gather in `figures_` from call to call.
void TableReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) {
      continue;
    }
    // Of the aggregates only "min", which SetMapCounts registers, is kept; a mean or a deviation
    // must not land in the table as a time.
    const bool fastest = run.run_type == Run::RT_Aggregate;
    if (fastest && run.aggregate_name != "min") {
      continue;
    }
    Figure& figure = figures_[run.run_name.str()];
    // The minimum shares its key with the single repetitions and, once stored, is not replaced by
    // one of them. Repetitions of 5, 4 and 6 ms leave 6, then the minimum puts 4 in its place.
    // Without a minimum the last run stands.
    if (fastest || !figure.fastest) {
      figure = {Milliseconds(run.GetAdjustedRealTime(), run.time_unit), fastest};
    }
  }
}

void TableReporter::Finalize() {
  ConsoleReporter::Finalize();
  auto figure = [this](const std::string& name, const char* size) -> std::optional<double> {
    auto found = figures_.find(name + "/" + size);
    return found == figures_.end() ? std::nullopt
                                   : std::optional<double>(found->second.milliseconds);
  };

  std::printf("\n| benchmark | 1,000 maps | 10,000 maps | 50,000 maps | 50,000 ÷ 10,000 |\n");
  std::printf("| --- | --- | --- | --- | --- |\n");
  for (const Row& row : kRows) {
    std::string line = std::string("| `") + row.name + "`";
    bool any = false;
    for (const char* size : kSizes) {
      std::optional<double> ours = figure(row.name, size);
      line += " | ";
      if (!ours) {
        line += "–";
        continue;
      }
      any = true;
      line += Format(*ours);
      // The faster of the floors, where it has two.
      const char* floorName = nullptr;
      double floor = 0;
      // A floor that is null, was not run or took zero time is passed over, which also keeps the
      // division below sound. With ours at 80 ms and floors of 200 and 160, the second wins and
      // the cell gains "0.50 ×" and its name.
      for (const char* candidate : {row.floor, row.otherFloor}) {
        const std::optional<double> time =
            candidate != nullptr ? figure(candidate, size) : std::nullopt;
        if (time && *time > 0 && (floorName == nullptr || *time < floor)) {
          floorName = candidate;
          floor = *time;
        }
      }
      if (floorName != nullptr) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, " (%.2f × `%s`)", *ours / floor, floorName);
        line += ratio;
      }
    }
    std::optional<double> at10000 = figure(row.name, "10000");
    std::optional<double> at50000 = figure(row.name, "50000");
    line += " | ";
    // Five times the maps, so about 5.00 means linear growth: 20 ms to 110 ms gives "5.50 ×".
    if (at10000 && at50000 && *at10000 > 0) {
      char growth[16];
      std::snprintf(growth, sizeof growth, "%.2f ×", *at50000 / *at10000);
      line += growth;
    } else {
      line += "–";
    }
    // A row without a figure at any size is dropped, so a filtered run prints only the benchmarks
    // it ran.
    if (any) {
      std::printf("%s |\n", line.c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace vexim::bench
