// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own work on large map folders: refresh, move and delete, through the core with
// the fake user interface.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "core/catalogue/refresh.h"
#include "core/operations/map_files.h"
#include "core/platform/platform.h"
#include "map_folders.h"

namespace vexim::bench {

namespace {

constexpr std::size_t kStockRows = 11;

void RunRefresh(benchmark::State& state, bool sortByFile, bool cold = false) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  LeanLibrary lean(*folders, sortByFile);
  for (auto _ : state) {
    if (cold && !DropPageCache(state)) {
      return;
    }
    if (RefreshCatalogue(lean.library) != RefreshResult::kDone) {
      state.SkipWithError("the refresh could not open the folders");
      return;
    }
  }
  if (lean.userInterface.game.Count() != folders->maps + kStockRows ||
      lean.userInterface.backup.Count() != folders->maps / 10) {
    state.SkipWithError("the refresh did not list every map");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(folders->maps));
}

}  // namespace

void BM_Refresh(benchmark::State& state) {
  RunRefresh(state, true);
}
void BM_RefreshByLevelName(benchmark::State& state) {
  RunRefresh(state, false);
}
void BM_RefreshCold(benchmark::State& state) {
  RunRefresh(state, true, true);
}

namespace {

// Refreshes and selects every tenth game map, as the user would before "Remove ->" or
// "Delete". False when the catalogue does not look as the fixture was made.
bool RefreshAndSelect(benchmark::State& state, LeanLibrary& lean, const MapFolders& folders) {
  if (RefreshCatalogue(lean.library) != RefreshResult::kDone) {
    state.SkipWithError("the refresh could not open the folders");
    return false;
  }
  const std::vector<std::size_t> rows = RowsOfEveryTenthGameMap(lean.library);
  if (rows.size() != folders.EveryTenthGameMap().size()) {
    state.SkipWithError("the game folder does not hold the fixture's maps");
    return false;
  }
  lean.userInterface.game.Select(rows);
  return true;
}

}  // namespace

namespace {

enum class Journaling {
  // As the program moves: the journal is written and synced before the first rename; the
  // folder syncs and the journal's removal follow in the background, after the move returns.
  kAsTheProgram,
  // The same, timed until the move is durable: the background syncs are waited for.
  kUntilDurable,
  // On a system that keeps no state folder: no journal at all.
  kNone,
};

// The move of every tenth game map into the backup folder.
void RunMoveToBackup(benchmark::State& state, Journaling journaling) {
  const bool journaled = journaling != Journaling::kNone;
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  const std::vector<std::string> files = folders->FilesOfEveryTenthGameMap();
  const std::size_t moved = folders->EveryTenthGameMap().size();
  UnjournaledSystem unjournaled;
  LeanLibrary lean(
      *folders, true,
      journaled ? platform::NativeSystem() : static_cast<platform::System&>(unjournaled));
  // The program's main points the state folder into the benchmarks' own temporary folder.
  if (journaled && !lean.library.system.StateDirectory().starts_with(StateFolder() + "/")) {
    state.SkipWithError("the journal would not go into the benchmarks' own state folder");
    return;
  }
  if (!RefreshAndSelect(state, lean, *folders)) {
    return;
  }
  for (auto _ : state) {
    MoveMaps(lean.library, GameSide);
    if (journaling == Journaling::kUntilDurable) {
      lean.library.journalFinisher.Wait();
    }

    state.PauseTiming();
    // Whatever was left to the background is done before the maps are put back.
    lean.library.journalFinisher.Wait();
    bool done = lean.userInterface.Errors().empty() &&
                lean.userInterface.backup.Count() == folders->maps / 10 + moved;
    for (const std::string& name : files) {
      const std::string from = folders->backup + "/" + name;
      const std::string to = folders->game + "/" + name;
      if (std::rename(from.c_str(), to.c_str()) != 0) {
        done = false;
      }
    }
    if (!done) {
      state.SkipWithError("the move did not move every selected map");
      return;
    }
    if (!RefreshAndSelect(state, lean, *folders)) {
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(moved));
}

}  // namespace

void BM_MoveToBackup(benchmark::State& state) {
  RunMoveToBackup(state, Journaling::kAsTheProgram);
}
void BM_MoveToBackupDurable(benchmark::State& state) {
  RunMoveToBackup(state, Journaling::kUntilDurable);
}
void BM_MoveToBackupUnjournaled(benchmark::State& state) {
  RunMoveToBackup(state, Journaling::kNone);
}

void BM_DeleteMaps(benchmark::State& state) {
  const MapFolders* folders = FoldersOrSkip(state);
  if (folders == nullptr) {
    return;
  }
  const std::vector<std::size_t> chosen = folders->EveryTenthGameMap();
  if (!RenewEveryTenthGameMap(*folders)) {
    state.SkipWithError("cannot write the maps to delete afresh");
    return;
  }
  LeanLibrary lean(*folders, true);
  if (!RefreshAndSelect(state, lean, *folders)) {
    return;
  }
  for (auto _ : state) {
    DeleteMaps(lean.library);

    state.PauseTiming();
    lean.library.journalFinisher.Wait();
    bool done = lean.userInterface.Errors().empty() &&
                lean.userInterface.game.Count() == folders->maps + kStockRows - chosen.size();
    for (std::size_t k : chosen) {
      done = WriteMap(folders->game, k) && done;
    }
    if (!done) {
      state.SkipWithError("the delete did not delete every selected map");
      return;
    }
    if (!RefreshAndSelect(state, lean, *folders)) {
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(chosen.size()));
}

}  // namespace vexim::bench
