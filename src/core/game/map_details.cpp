// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game/map_details.h"

#include "core/catalogue/map_folders.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

constexpr const char* kLevelSwitch = "/level";

// The existence test: the game must open for reading. Gives false after raising error 5.
bool GameIsThere(MapFolders& folders, const std::string& path, ErrorOwner owner) {
  if (!folders.system.OpenFile(path)) {
    RaiseError(folders, owner, ErrorCode::kNoGame);
    return false;
  }
  return true;
}

// Starts the game; a start that failed is reported and gives false.
bool StartGame(MapFolders& folders, const std::string& path,
               const std::vector<std::string>& arguments, ErrorOwner owner) {
  const platform::ProcessStart start = folders.system.StartProcess(path, arguments);
  if (!start.Started()) {
    folders.userInterface.ShowLaunchFailure(owner, LaunchFailureMessage(start));
    return false;
  }
  return true;
}

}  // namespace

std::string GameExecutablePath(MapFolders& folders) {
  std::string path = folders.ListedDirectory(GameSide);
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

void OpenMapDetails(MapFolders& folders, MapSide side) {
  SideCatalogue& catalogue = folders.Side(side);
  if (!catalogue.handle) {
    return;
  }
  folders.userInterface.ClearMapInfoFiles();
  std::optional<std::size_t> row = folders.userInterface.List(side).CurrentRow();
  if (!row || *row >= catalogue.keys.size()) {
    return;
  }
  const MapKey& key = catalogue.keys[*row];
  catalogue.handle->Rewind();
  std::string name;
  while (catalogue.handle->Next(name)) {
    if (KeyOfEntry(name) == key) {
      folders.userInterface.AddMapInfoFile(name);
    }
  }
  folders.runKey = key;
  if (side == GameSide && HasStockMarker(folders.runKey)) {
    folders.runKey.resize(folders.runKey.size() - kStockMarker.size());
  }
  folders.userInterface.OpenMapInfo(catalogue.names[*row], side == GameSide);
}

void LaunchGame(MapFolders& folders) {
  const std::string path = GameExecutablePath(folders);
  if (!GameIsThere(folders, path, ErrorOwner::kMainWindow)) {
    return;
  }
  if (!StartGame(folders, path, {}, ErrorOwner::kMainWindow)) {
    return;
  }
  if (folders.settings.exitOnLaunch) {
    folders.userInterface.CloseMainWindow();
  }
}

void RunMap(MapFolders& folders) {
  const std::string path = GameExecutablePath(folders);
  if (!GameIsThere(folders, path, ErrorOwner::kMapInfo)) {
    return;
  }
  StartGame(folders, path, {kLevelSwitch, folders.runKey}, ErrorOwner::kMapInfo);
}

}  // namespace vexim
