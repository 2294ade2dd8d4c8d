// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console output, followed by a Markdown table of the figures: each benchmark's wall-clock
// time at every size with its ratio to its floor, and its growth from 10,000 to 50,000 maps.
// With repetitions, the fastest repetition of each benchmark is taken (see MapCounts).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vexim::bench {

class TableReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figure {
    double milliseconds = 0;
    bool fastest = false;
  };
  // By benchmark name with its size, e.g. "BM_Refresh/50000".
  std::map<std::string, Figure> figures_;
};

}  // namespace vexim::bench
