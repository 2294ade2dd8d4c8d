// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game/map_details.h"

#include <memory>
#include <utility>

#include "core/catalogue/map_folders.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// Fills Map Info from the selected row and starts the game, either plainly or on the map Map Info
// last opened. OpenMapDetails leaves its result in the shared MapFolders: the map with its folder
// and descriptor, and the key to run. RunMap depends on both, so it belongs after OpenMapDetails;
// it checks that the map is still there, then that the game opens, and only then starts it. Both
// ways of starting share the same two helpers and differ in the window that owns an error.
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
  // Reached when the game did start: an empty text, as there is no failure to tell.
  return {};
}

void OpenMapDetails(MapFolders& folders, MapSide side) {
  SideCatalogue& catalogue = folders.Side(side);
  if (!catalogue.handle) {
    return;
  }
  folders.userInterface.ClearMapInfoFiles();
  std::optional<std::size_t> row = folders.userInterface.List(side).CurrentRow();
  // The row comes from the user interface and the keys from the catalogue, so it is checked before
  // it is used as an index. On this return the file list is already cleared, but the map kept for
  // RunMap is still the earlier one.
  if (!row || *row >= catalogue.keys.size()) {
    return;
  }
  const MapKey& key = catalogue.keys[*row];
  MapFolders::MapInfoMap shown{key, folders.ListedDirectory(side), {}};
  // The handle belongs to the catalogue and may stand anywhere in its listing; without the rewind,
  // files could be missed.
  catalogue.handle->Rewind();
  std::string name;
  while (catalogue.handle->Next(name)) {
    if (KeyOfEntry(name) == key) {
      folders.userInterface.AddMapInfoFile(name);
      if (shown.descriptor.empty() && HasDescriptorExtension(name)) {
        shown.descriptor = name;
      }
    }
  }
  folders.mapInfoMap = std::move(shown);
  folders.runKey = key;
  // Only `runKey` loses the marker, as the game is given the name without it. `mapInfoMap` keeps
  // the marked key, by which MapInfoMapGone knows a stock level.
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

bool MapInfoMapGone(MapFolders& folders) {
  if (!folders.mapInfoMap || HasStockMarker(folders.mapInfoMap->key)) {
    return false;
  }
  const MapFolders::MapInfoMap& shown = *folders.mapInfoMap;
  // Opens the folder noted when Map Info was filled, not the catalogue's handle, so the answer
  // holds for that folder even if the side lists another one by now.
  const std::unique_ptr<platform::Directory> folder = folders.system.OpenDirectory(shown.folder);
  if (!folder) {
    return true;
  }
  if (!shown.descriptor.empty() && folder->Contains(shown.descriptor)) {
    return false;
  }
  // Renamed to another spelling of its name, it is still the same map.
  std::string name;
  while (folder->Next(name)) {
    if (HasDescriptorExtension(name) && KeyOfEntry(name) == shown.key) {
      return false;
    }
  }
  // A listing that broke off proves nothing: the game is started as it always was.
  return !folder->ListingFailed();
}

MapRun RunMap(MapFolders& folders) {
  // Comes first, so that a map that has gone is reported as such before any error about the game
  // is raised.
  if (MapInfoMapGone(folders)) {
    return MapRun::kMapGone;
  }
  const std::string path = GameExecutablePath(folders);
  if (!GameIsThere(folders, path, ErrorOwner::kMapInfo)) {
    return MapRun::kNoGame;
  }
  if (!StartGame(folders, path, {kLevelSwitch, folders.runKey}, ErrorOwner::kMapInfo)) {
    return MapRun::kFailedToStart;
  }
  return MapRun::kStarted;
}

}  // namespace vexim
