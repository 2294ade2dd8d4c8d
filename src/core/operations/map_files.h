// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving maps between the two directories and deleting them.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

class Library;

// The maps a move took across, each with its files as named on disk, in the order moved.
struct MovedMaps {
  std::vector<std::pair<MapKey, std::vector<std::string>>> maps;
  // The identity of each map's files, in the same order, as they were when the move took them
  // (a rename keeps it); nothing for a file that could not be looked at.
  std::vector<std::vector<std::optional<platform::FileStamp>>> stamps;
  // Whether an error stopped the move before its last map.
  bool stopped = false;
};

// Moves the maps of the given rows of `from` (ascending) into the other side's folder, as
// MoveMaps moves the selected ones.
MovedMaps MoveMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows);
// MoveMapRows for maps whose files a listing taken moments ago gave, by key, that the folder has
// not changed since: the folder is not listed again.
MovedMaps MoveListedMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows,
                            std::unordered_map<MapKey, std::vector<std::string>> files);

// Moves the selected maps of `from` into the other side's directory.
void MoveMaps(Library& library, MapSide from);

// Deletes the selected maps of the side that has a selection, the game side first.
void DeleteMaps(Library& library);

}  // namespace vexim
