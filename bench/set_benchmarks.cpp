// SPDX-License-Identifier: GPL-3.0-or-later
// A switch to a map set among 50,000 maps: 100 maps of about 1 MB go out of the game folder and
// the set's 100 come in from the backup folder. Timed from the plan (every map the set names is
// hashed, or found in the warm cache) to the switch's return, beside its floors in the same
// run: the 600 renames of the 200 maps' files with the SHA-256 of the 100 incoming maps' files
// read and hashed in-process by libcrypto, and the renames alone. The lists the plan starts from
// are read once the folders have settled after the last switch, as a player's are.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/catalogue/refresh.h"
#include "core/encoding.h"
#include "core/operations/library.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_plan.h"
#include "fake_user_interface.h"
#include "map_folders.h"

namespace vexim::bench {

namespace {

const SetFolders* SetFoldersOrSkip(benchmark::State& state) {
  try {
    return &SetFoldersFor(static_cast<std::size_t>(state.range(0)));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

std::string HexOf(const Sha256Digest& digest) {
  return Hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Reads a file whole through SHA-256 with plain system calls.
std::optional<Sha256Digest> HashPath(const std::string& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  platform::Sha256 hasher;
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    hasher.Update(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return got == 0 ? hasher.Finish() : std::nullopt;
}

// The set of maps 100 to 199, as a friend who has them would have saved it.
MapSet TheSet(const SetFolders& folders) {
  MapSet set{"LAN night", {}};
  std::vector<char> buffer(std::size_t{1} << 20);
  for (std::size_t i = 0; i < folders.backupFiles.size(); ++i) {
    if (i % 3 == 0) {
      set.maps.push_back({"Level " + std::to_string(kSwitchedMaps + i / 3), {}});
    }
    const std::string path = folders.backup + "/" + folders.backupFiles[i];
    const auto digest = HashPath(path, buffer);
    if (!digest) {
      throw std::runtime_error("cannot read " + path);
    }
    set.maps.back().files.push_back(
        {folders.backupFiles[i], std::filesystem::file_size(path), HexOf(*digest)});
  }
  return set;
}

bool RenameAll(const std::vector<std::string>& names, const std::string& from,
               const std::string& to) {
  bool done = true;
  for (const std::string& name : names) {
    done = std::rename((from + "/" + name).c_str(), (to + "/" + name).c_str()) == 0 && done;
  }
  return done;
}

// The switch's renames, with the hashing of the incoming maps where asked; then, untimed, the
// renames back.
void RunRawSwitch(benchmark::State& state, bool hashing) {
  const SetFolders* folders = SetFoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    bool done = true;
    if (hashing) {
      for (const std::string& name : folders->backupFiles) {
        const auto digest = HashPath(folders->backup + "/" + name, buffer);
        done = digest.has_value() && done;
        benchmark::DoNotOptimize(digest);
      }
    }
    done = RenameAll(folders->gameFiles, folders->game, folders->backup) && done;
    done = RenameAll(folders->backupFiles, folders->backup, folders->game) && done;

    state.PauseTiming();
    done = RenameAll(folders->gameFiles, folders->backup, folders->game) && done;
    done = RenameAll(folders->backupFiles, folders->game, folders->backup) && done;
    if (!done) {
      state.SkipWithError("a rename or a read failed");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(2 * kSwitchedMaps));
}

// The system as it is, with a clock a minute ahead. The look that warms the cache stands for
// one made a while after the files last moved: right after a switch their change times are the
// switch's, too close to the look for the cache to keep their hashes, and the timed look would
// hash them all again.
class LaterClockSystem final : public testing::ForwardingSystem {
 public:
  LaterClockSystem() : ForwardingSystem(platform::NativeSystem()) {}
  std::int64_t FileTimeNow() override {
    return real_.FileTimeNow() + 60 * platform::FileStamp::kUnitsPerSecond;
  }
};

void RunApplySet(benchmark::State& state, bool warm) {
  const SetFolders* folders = SetFoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  MapSet set;
  try {
    set = TheSet(*folders);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  testing::FakeUserInterface userInterface;
  LaterClockSystem later;
  Library library(warm ? static_cast<platform::System&>(later) : platform::NativeSystem(),
                  userInterface);
  library.settings.gameDirectory = folders->game;
  library.settings.backupDirectory = folders->backup;
  library.settings.stockLevelsListed = true;
  library.journalFinisher.SetInBackground(true);
  if (!library.system.StateDirectory().starts_with(StateFolder() + "/")) {
    state.SkipWithError("the journal would not go into the benchmarks' own state folder");
    return;
  }
  const auto refresh = [&] {
    if (!WaitForSettledFolders(folders->game, folders->backup)) {
      state.SkipWithError("the folders' entries never settled");
      return false;
    }
    if (RefreshCatalogue(library) != RefreshResult::kDone) {
      state.SkipWithError("the refresh could not open the folders");
      return false;
    }
    if (warm) {
      PlanMapSet(library, set);  // the look that warms the cache
    } else {
      library.hashes.Forget(library.system);
    }
    return true;
  };
  if (!refresh()) {
    return;
  }
  for (auto _ : state) {
    const MapSetPlan plan = PlanMapSet(library, set);
    const MapSetApplied applied = ApplyMapSet(library, plan);

    state.PauseTiming();
    library.journalFinisher.Wait();
    bool done = applied.wentOut.size() == kSwitchedMaps && applied.cameIn.size() == kSwitchedMaps &&
                userInterface.Errors().empty();
    done = RenameAll(folders->gameFiles, folders->backup, folders->game) && done;
    done = RenameAll(folders->backupFiles, folders->game, folders->backup) && done;
    if (!done) {
      state.SkipWithError("the switch did not move the 200 maps");
      return;
    }
    if (!refresh()) {
      return;
    }
    state.ResumeTiming();
  }
  library.hashes.Forget(library.system);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(2 * kSwitchedMaps));
}

}  // namespace

void SetMapCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(50000)->Unit(benchmark::kMillisecond);
  benchmark->ComputeStatistics("min", [](const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
  });
}

void BM_RawSwitchAndHash(benchmark::State& state) {
  RunRawSwitch(state, true);
}
void BM_ApplySet(benchmark::State& state) {
  RunApplySet(state, false);
}
void BM_RawSwitch(benchmark::State& state) {
  RunRawSwitch(state, false);
}
void BM_ApplySetWarm(benchmark::State& state) {
  RunApplySet(state, true);
}

}  // namespace vexim::bench
