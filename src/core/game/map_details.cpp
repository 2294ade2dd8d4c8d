// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game/map_details.h"

#include "core/operations/library.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

constexpr const char* kLevelSwitch = "/level";

// The existence test: the game must open for reading. Gives false after raising error 5.
bool GameIsThere(Library& library, const std::string& path, ErrorOwner owner) {
  if (!library.system.OpenFile(path)) {
    RaiseError(library, owner, ErrorCode::kNoGame);
    return false;
  }
  return true;
}

// Starts the game; a start that failed is reported and gives false.
bool StartGame(Library& library, const std::string& path, const std::vector<std::string>& arguments,
               ErrorOwner owner) {
  const platform::ProcessStart start = library.system.StartProcess(path, arguments);
  if (!start.Started()) {
    library.userInterface.ShowLaunchFailure(owner, LaunchFailureMessage(start));
    return false;
  }
  return true;
}

}  // namespace

std::string GameExecutablePath(Library& library) {
  std::string path = library.ListedDirectory(GameSide);
  return AppendPathPart(path, kGameExecutable);
}

std::string LaunchFailureMessage(const platform::ProcessStart& start) {
  using Outcome = platform::ProcessStart::Outcome;
  const std::string prefix = "Wyldrun could not be started: ";
  switch (start.outcome) {
    case Outcome::kWineMissing:
      return prefix + "wine was not found. Install Wine to run " + kGameExecutable + ".";
    case Outcome::kFailed:
      return prefix + kGameExecutable + " could not be run (" + start.reason + ").";
    case Outcome::kStarted:
      break;
  }
  return {};
}

void OpenMapDetails(Library& library, MapSide side) {
  SideCatalogue& catalogue = library.Side(side);
  if (!catalogue.handle) {
    return;
  }
  library.userInterface.ClearMapInfoFiles();
  std::optional<std::size_t> row = library.userInterface.List(side).CurrentRow();
  if (!row || *row >= catalogue.keys.size()) {
    return;
  }
  const MapKey& key = catalogue.keys[*row];
  catalogue.handle->Rewind();
  std::string name;
  while (catalogue.handle->Next(name)) {
    if (KeyOfEntry(name) == key) {
      library.userInterface.AddMapInfoFile(name);
    }
  }
  library.runKey = key;
  if (side == GameSide && HasStockMarker(library.runKey)) {
    library.runKey.resize(library.runKey.size() - kStockMarker.size());
  }
  library.userInterface.OpenMapInfo(catalogue.names[*row], side == GameSide);
}

void LaunchGame(Library& library) {
  const std::string path = GameExecutablePath(library);
  if (!GameIsThere(library, path, ErrorOwner::kMainWindow)) {
    return;
  }
  if (!StartGame(library, path, {}, ErrorOwner::kMainWindow)) {
    return;
  }
  if (library.settings.exitOnLaunch) {
    library.userInterface.CloseMainWindow();
  }
}

void RunMap(Library& library) {
  const std::string path = GameExecutablePath(library);
  if (!GameIsThere(library, path, ErrorOwner::kMapInfo)) {
    return;
  }
  StartGame(library, path, {kLevelSwitch, library.runKey}, ErrorOwner::kMapInfo);
}

}  // namespace vexim
