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
#include "core/operations/history.h"
#include "core/operations/operation_steps.h"
#include "core/platform/platform.h"

namespace vexim {

class Library;

// Moves the maps of the given rows of `from` (ascending) into the other side's folder, as
// MoveMaps moves the selected ones.
MovedMaps MoveMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows);
// MoveMapRows for maps whose files a listing taken moments ago gave, by key, that the folder has
// not changed since, each with the identity it had when it was looked at just now: the folder is
// not listed again, nor each file looked at again. `journaled`: a journal the caller holds names
// these maps already (a switch's, of the maps going both ways), and the move begins none.
MovedMaps MoveListedMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows,
                            EntryGroups files, EntryStamps stamps, bool journaled = false);

// Moves the selected maps of `from` into the other side's directory.
void MoveMaps(Library& library, MapSide from);

// Deletes the selected maps of the side that has a selection, the game side first.
void DeleteMaps(Library& library);

}  // namespace vexim
