#include "bench_support.h"

#include <exception>
#include <string>

#include "platform/platform.h"

namespace vexim::bench {

const MapFolders* FoldersOrSkip(benchmark::State& state) {
  try {
    return &FoldersFor(static_cast<std::size_t>(state.range(0)));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

LeanLibrary::LeanLibrary(const MapFolders& folders, bool sortByFile)
    : library(platform::NativeSystem(), windows) {
  library.settings.gameDirectory = folders.game;
  library.settings.backupDirectory = folders.backup;
  library.settings.sortByFile = sortByFile;
  library.settings.stockLevelsListed = true;
}

std::vector<std::size_t> RowsOfEveryTenthGameMap(const Library& library) {
  const std::vector<MapKey>& keys = library.sides[static_cast<int>(GameSide)].keys;
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    long number = MapNumberOfKey(keys[row]);
    if (number >= 0 && number % 10 == 0) {
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace vexim::bench
