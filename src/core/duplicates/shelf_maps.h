// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The versions shelf as Find Duplicates shows it: each map on it, and whether a map folder holds
// the very same map; and a shelf map taken back into a map folder, one step of the history.

#include <optional>
#include <string>
#include <vector>

#include "core/catalogue/hash_cache.h"
#include "core/map_side.h"
#include "core/operations/version_shelf.h"

namespace vexim {

class Library;

struct ShelfMap {
  ShelvedMap map;
  std::string folder;  // its folder on the shelf, in full
  // The map folders whose map of its key holds the same files: the same names, sizes and
  // SHA-256.
  std::vector<MapSide> sameIn;
  // The map folders that list a map of its key with other content.
  std::vector<MapSide> otherIn;
};

struct ShelfListing {
  std::vector<ShelfMap> maps;
  bool cancelled = false;
};

// The maps on the shelf, each compared with the map of its key in either folder. Hashes come
// from the hash cache and go into it. `progress` may stop it, and then the listing is cancelled.
ShelfListing ListShelfMaps(Library& library, const HashProgress& progress);

// Where Take Back puts the shelf's map: the backup folder where none of its names is taken there,
// else the game folder where none is taken there; nothing where both hold them, and `why` says
// so.
std::optional<MapSide> TakeBackSide(Library& library, const ShelfMap& map, std::string& why);

// Takes the shelf's map back whole into `side`, each file still the one the listing found; one
// step of the history. False, with the reason in `error`, where it stays on the shelf.
bool TakeBackFromShelf(Library& library, const ShelfMap& map, MapSide side, std::string& error);

}  // namespace vexim
