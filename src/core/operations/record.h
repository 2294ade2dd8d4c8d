// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeping what the player did as the last step of the history, once it is done.

#include <optional>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/map_side.h"
#include "core/operations/history.h"
#include "core/operations/operation_steps.h"

namespace vexim {

class Library;

// Keep what the player did as the last step of the history: a move once its maps are across,
// maps sent to the Trash from `from`, maps installed into `side` (their keys).
void RecordMove(Library& library, MapSide from, const MovedMaps& moved);
void RecordTrash(Library& library, MapSide from, const std::vector<TrashedMap>& trashed);
// An install that parked the player's versions of its maps first keeps them in the same step.
void RecordInstall(Library& library, MapSide side, const std::vector<MapKey>& installed,
                   std::vector<ParkedVersion> parked = {});
// The steps RecordMove and RecordTrash keep, for an action that takes several at once.
Step MoveStep(Library& library, MapSide from, const MovedMaps& moved);
Step TrashStep(Library& library, MapSide from, const std::vector<TrashedMap>& trashed);
// Keeps what one action of the player did in several parts (maps of both folders sent to the
// Trash) as one step, taken back the last part first; a single part is kept as it is.
void RecordParts(Library& library, std::vector<Step> parts);
// Keeps a switch to the map set `setName` as one step: the maps that went out of the game folder,
// then those that came in.
// `fromShelf` are the set's maps that came into the game folder from the versions shelf.
void RecordMapSet(Library& library, const std::string& setName, const MovedMaps& wentOut,
                  const MovedMaps& cameIn, std::vector<ParkedVersion> fromShelf = {});

// Tells the windows which step an undo would take back now.
void TellUndoable(Library& library);

// The files of the step's maps found in a side's folder now, by key; nothing when the folder
// cannot be listed.
std::optional<EntryGroups> FilesNow(SideCatalogue& side, const Step& step);

}  // namespace vexim
