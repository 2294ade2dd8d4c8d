// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/install/version_parking.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/operation_steps.h"
#include "core/operations/version_shelf.h"

namespace vexim {

namespace {

// Parks the player's versions that stand in the way of an install, and puts them back on request.
// ParkPlayersVersions tries each version of the plan in turn through Park, which picks the backup
// folder or the versions shelf, and then lets the plan take the incoming versions whose
// counterparts were parked. UnparkVersions reads the resulting records to choose the way back.
// Maps are found by key each time, because a row is only a position in the current list.
std::optional<std::size_t> RowOf(Library& library, MapSide side, const MapKey& key) {
  const std::vector<MapKey>& keys = library.Side(side).keys;
  const auto found = std::find(keys.begin(), keys.end(), key);
  if (found == keys.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - keys.begin());
}

// Whether the player's version can go into the backup folder: the install goes into the game
// folder, where the player's is, and none of its names is taken in the backup folder.
bool BackupTakes(Library& library, const InstallPlan& plan, const OtherVersion& version) {
  SideCatalogue& backup = library.Side(BackupSide);
  // Without an open backup folder its names cannot be checked, so the map goes to the shelf
  // instead.
  if (version.side != GameSide || plan.folders.target != GameSide || !backup.handle) {
    return false;
  }
  return std::none_of(version.playerFiles.begin(), version.playerFiles.end(),
                      [&](const std::string& name) { return backup.handle->Contains(name); });
}

std::optional<ParkedVersion> Park(Library& library, const InstallPlan& plan,
                                  const OtherVersion& version, std::string& error) {
  const std::optional<std::size_t> row = RowOf(library, version.side, version.map.key);
  if (!row) {
    error = "it is no longer listed in " + FolderName(version.side);
    return std::nullopt;
  }
  if (HasStockMarker(version.map.key)) {
    error = "it is one of the game's own levels";
    return std::nullopt;
  }
  if (BackupTakes(library, plan, version)) {
    const MovedMaps moved = MoveMapRows(library, GameSide, {*row});
    // A failed move ends the attempt here; the shelf is not tried as a second choice.
    if (moved.maps.size() != 1) {
      error = "it could not be moved into the backup folder";
      return std::nullopt;
    }
    ParkedVersion parked;
    parked.map = StampedAsMoved(moved, 0);
    parked.map.levelName =
        library.Side(BackupSide).names[*RowOf(library, BackupSide, version.map.key)];
    // The side the map came from, not where it is now: UnparkVersions takes the opposite side to
    // find it.
    parked.side = GameSide;
    parked.folder = library.Side(BackupSide).directory;
    return parked;
  }
  return ShelveMapRow(library, version.side, *row, error);
}

}  // namespace

VersionsParked ParkPlayersVersions(Library& library, InstallPlan& plan) {
  VersionsParked result;
  // Indices into plan.versions, not rows: if the second of three versions cannot be parked, this
  // ends as {0, 2}.
  std::vector<std::size_t> taken;
  for (std::size_t index = 0; index < plan.versions.size(); ++index) {
    const OtherVersion& version = plan.versions[index];
    std::string error;
    if (auto parked = Park(library, plan, version, error)) {
      result.parked.push_back(std::move(*parked));
      taken.push_back(index);
    } else {
      const std::string& name =
          version.map.levelName.empty() ? version.map.descriptor : version.map.levelName;
      // Park's own reasons have no full stop, but one from ShelveMapRow may bring its own.
      if (!error.ends_with('.')) {
        error += '.';
      }
      result.problems.push_back(
          "Your " + name + " stays where it is, and the other version is not installed: " + error);
    }
  }
  // Runs once, after the loop, so the indices gathered still fit plan.versions. When nothing was
  // parked the list is empty but not null, which takes no version, whereas null would set no
  // restriction.
  TakeOtherVersions(plan, &taken);
  return result;
}

std::vector<std::string> UnparkVersions(Library& library,
                                        const std::vector<ParkedVersion>& parked) {
  std::vector<std::string> problems;
  for (const ParkedVersion& version : parked) {
    std::string error;
    if (version.onShelf) {
      if (!UnshelveMap(library, version, error)) {
        problems.push_back(version.map.files.front().name + " stays on the versions shelf (" +
                           version.folder + "): " + error);
      }
      continue;
    }
    const MapSide parkedIn = OtherSide(version.side);
    const std::optional<std::size_t> row = RowOf(library, parkedIn, version.map.key);
    // A map no longer listed gives an empty result, so the check below reports it just like a
    // failed move.
    const MovedMaps moved = row ? MoveMapRows(library, parkedIn, {*row}) : MovedMaps{};
    if (moved.maps.size() != 1) {
      problems.push_back(version.map.files.front().name + " stays in " + FolderName(parkedIn) +
                         ".");
    }
  }
  return problems;
}

}  // namespace vexim
