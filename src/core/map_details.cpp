/*
 * Fills and opens the map info window for the current row of a side, and starts the game, either
 * plainly or on one map. OpenMapDetails leaves the chosen map's key in RunKey, and RunMap later
 * passes it to the game, so details must be opened first. Both launch paths check that the
 * executable opens before starting it.
 */
#include "map_details.h"

#include "library.h"
#include "windows.h"

namespace vexim {

namespace {

constexpr const char* kLevelSwitch = "/level";

// The existence test: the game must open for reading. Gives false after raising error 5.
bool GameIsThere(Library& library, const std::string& path, ErrorOwner owner) {
  if (!library.system.OpenFile(path)) {
    RaiseError(library, owner, kErrorNoGame);
    return false;
  }
  return true;
}

}  // namespace

std::string GameExecutablePath(const Library& library) {
  std::string path = library.settings.gameDirectory;
  return AppendPathPart(path, kGameExecutable);
}

void OpenMapDetails(Library& library, MapSide side) {
  SideCatalogue& catalogue = library.Side(side);
  if (!catalogue.handle) {
    return;
  }
  library.windows.ClearMapInfoFiles();
  std::optional<std::size_t> row = library.windows.List(side).CurrentRow();
  // With 3 keys, only rows 0 to 2 pass; otherwise the file list stays cleared and RunKey keeps its
  // earlier value.
  if (!row || *row >= catalogue.keys.size()) {
    return;
  }
  const MapKey& key = catalogue.keys[*row];
  // The handle is kept in the catalogue, so an earlier pass may have left it partway through.
  catalogue.handle->Rewind();
  std::string name;
  while (catalogue.handle->Next(name)) {
    if (KeyOfEntry(name) == key) {
      library.windows.AddMapInfoFile(name);
    }
  }
  library.RunKey = key;
  // The marker's length is cut from the end, on the game side only.
  if (side == GameSide && HasStockMarker(library.RunKey)) {
    library.RunKey.resize(library.RunKey.size() - kStockMarker.size());
  }
  library.windows.OpenMapInfo(catalogue.names[*row], side == GameSide);
}

void LaunchGame(Library& library) {
  const std::string path = GameExecutablePath(library);
  if (!GameIsThere(library, path, kOwnerMainWindow)) {
    return;
  }
  library.system.StartProcess(path, {});
  if (library.settings.EXIT_ON_LAUNCH) {
    library.windows.CloseMainWindow();
  }
}

void RunMap(Library& library) {
  const std::string path = GameExecutablePath(library);
  if (!GameIsThere(library, path, kOwnerMapInfo)) {
    return;
  }
  library.system.StartProcess(path, {kLevelSwitch, library.RunKey});
}

}  // namespace vexim
