// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the player does with a group Find Duplicates found: keeps one map of it, and sends the
// others to the Trash, or parks those of them that are in the game folder: in the backup folder,
// or on the versions shelf where their names are taken there by another version.
// Only while the group's maps are as the search found them: a map changed, moved or gone since
// is never acted on blindly, and then nothing moves. Each action is one step of the history,
// whichever folders it touched, journaled as any move.

#include <cstddef>
#include <string>
#include <vector>

#include "core/duplicates/duplicates.h"

namespace vexim {

class Library;

// A map of the game folder that parking left where it is, and why.
struct NotParked {
  DuplicateMap map;
  std::string why;
};

struct KeepOutcome {
  // What changed since the search, a line each: nothing was done. Empty when the action went
  // ahead.
  std::vector<std::string> changed;
  // How many maps went to the Trash, or were parked (into the backup folder or onto the shelf).
  std::size_t done = 0;
  // Parking: how many of those went onto the versions shelf.
  std::size_t shelved = 0;
  // Parking: the maps of the game folder that the shelf did not take; they stay where they are.
  std::vector<NotParked> notParked;
};

// Keeps the map `kept` of the group and sends every other one, in either folder, to the Trash
// whole.
KeepOutcome KeepOneTrashOthers(Library& library, const DuplicateGroup& group, std::size_t kept);

// Keeps the map `kept` of the group and moves every other one that is in the game folder into
// the backup folder; those whose names are taken there go onto the versions shelf instead, in
// the same step.
KeepOutcome KeepOneParkOthers(Library& library, const DuplicateGroup& group, std::size_t kept);

// Whether a name of the map's files is taken in the backup folder now: parking puts it onto the
// versions shelf.
bool ParkingTaken(Library& library, const DuplicateMap& map);

}  // namespace vexim
