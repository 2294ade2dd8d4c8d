// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving maps to the desktop's Trash, each whole or not at all, and giving them back whole.
// Unlike a delete this can be taken back: the Trash keeps every file, and where it came from.

#include <optional>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/map_side.h"
#include "core/operations/history.h"
#include "core/platform/platform.h"

namespace vexim {

class Library;

// Moves the selected maps of the side that has a selection (the game side first, as a delete
// chooses) to the Trash, each whole or not at all: a map whose file the Trash does not take
// gets back the files that had gone, stays in its folder with its row still selected, and the
// user is told why. A stock level or a map gone meanwhile stops the operation with the error a
// delete gives. The rows of the maps that went leave the list, and the counts follow. Gives the
// maps that went, in the order handled (from the bottom row up).
std::vector<TrashedMap> TrashMaps(Library& library);

// Moves the maps of the given rows of `side` (ascending) to the Trash, as TrashMaps moves the
// selected ones.
std::vector<TrashedMap> TrashMapRows(Library& library, MapSide side,
                                     const std::vector<std::size_t>& rows);

// Gives maps that TrashMaps sent to the Trash back to their folders, each whole, never
// replacing a file: a map whose folder now holds a file of its key, or one of whose files in the
// Trash is no longer the one that went there, stays in the Trash, and the user is told. A folder a
// list shows gets the rows of its maps back, as a move into it does. Gives the maps that stay in
// the Trash, with where their files are now.
std::vector<TrashedMap> RestoreTrashedMaps(Library& library, const std::vector<TrashedMap>& maps);

// One map's files moved to the Trash, the descriptor last.
struct MapTrashing {
  bool whole = false;  // every file went
  // Where the map's files are in the Trash: every one when it went whole; else those that
  // went and could not be given back.
  std::vector<TrashedMapFile> inTrash;
  std::string refused;  // the file the Trash did not take, and why, in the system's words
  std::string reason;
};
// Moves the files `names` of `folder` to the Trash, each with the stamp it had as it went; where
// one is not taken, gives back those that had gone, the last first. `stamps`, where given, are
// the stamps of `names` in the same order, as the operation took them moments ago; else each file
// is looked at as it goes.
MapTrashing TrashMapFiles(platform::System& system, const std::string& folder,
                          const std::vector<std::string>& names,
                          const std::vector<std::optional<platform::FileStamp>>* stamps = nullptr);

// One map's files brought back from the Trash, in their order.
struct MapRestoring {
  bool whole = false;  // every file came back
  // Where the map's files are in the Trash when it did not come back whole: those that stayed
  // and those that went back again.
  std::vector<TrashedMapFile> inTrash;
  // Files that came back and could not go to the Trash again.
  std::vector<std::string> stranded;
  std::string refused;  // the file that could not come back, and why
  std::string reason;
};
// Brings `files` back into `folder`, only those still as their stamps say; where one cannot come
// back, sends those that had come back to the Trash again, so that the map stays whole there.
MapRestoring RestoreMapFiles(platform::System& system, const std::string& folder,
                             const std::vector<TrashedMapFile>& files);

}  // namespace vexim
