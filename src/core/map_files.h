// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving maps between the two directories and deleting them.

#include "core/map_side.h"

namespace vexim {

class Library;

// Moves the selected maps of `from` into the other side's directory.
void MoveMaps(Library& library, MapSide from);

// Deletes the selected maps of the side that has a selection, the game side first.
void DeleteMaps(Library& library);

}  // namespace vexim
