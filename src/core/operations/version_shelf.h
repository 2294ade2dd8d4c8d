// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The versions shelf: whole maps parked outside both map folders, in the data folder's
// "versions", each in a folder of its own with its files as they were, so that a player's
// version of a map can make way for another and still come back. Several versions of one map
// may be on it. A map goes onto it and comes back by renames, journaled as a move is: a crash at
// any moment leaves it whole on one side, and no rename replaces a file. Nothing on the shelf is
// ever deleted; a map's folder goes once the map has left it empty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/map_side.h"
#include "core/operations/history.h"
#include "core/operations/journal.h"
#include "core/platform/platform.h"

namespace vexim {

// The shelf's folder, in the data folder beside the map sets' "sets".
inline constexpr std::string_view kVersionShelfFolder = "versions";

// The one place that decides where the shelf is: the data folder's "versions" (beside "sets"
// and the player's notes). Empty where the system keeps no data folder.
std::string VersionShelfPath(platform::System& system);

struct ShelvedFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's unit, as a FileStamp has it
  platform::FileStamp stamp;
};

// One map on the shelf.
struct ShelvedMap {
  std::string folder;  // its folder's name on the shelf
  MapKey key;
  // The level name its descriptor gives, read as the catalogue reads it; empty where none.
  std::string levelName;
  std::vector<ShelvedFile> files;  // by name
};

// The maps on the shelf at `shelf`, by their folders' names. A folder that holds no map's
// descriptor, or files of more than one map, is not a map and is left out; nothing where the
// shelf has not been made yet.
std::vector<ShelvedMap> ListShelf(platform::System& system, const std::string& shelf);

// What a move onto the shelf or off it did.
struct ShelfMove {
  // Why nothing moved; empty when the map moved whole.
  std::string error;
  // The map's folder on the shelf, in full: where it went, or where it came from.
  std::string folder;
  // Its files where they are now, with the identity each has there.
  std::vector<StepFile> files;

  bool ok() const { return error.empty(); }
};

// Parks the map whose files are `names` in `from` on the shelf, in a folder of its own. Where
// `stamps` are given (one for each name), a file that is no longer the one they name stops it
// before anything moved. Refused, and nothing moves, where the shelf is on another file system
// than `from`, a name is missing, or the shelf cannot be made; a rename that fails halfway puts
// back what had moved.
ShelfMove PutOnShelf(platform::System& system, JournalFinisher& finisher, const std::string& shelf,
                     const std::string& from, const std::vector<std::string>& names,
                     const std::vector<platform::FileStamp>* stamps = nullptr);

// Takes the map in the shelf's folder `folder` (in full) whole into `to`. Where `stamps` are
// given, each file must still be the one they name. Never over a file of `to`: a name taken
// there stops it before anything moved. The map's folder goes once it is empty.
ShelfMove TakeFromShelf(platform::System& system, JournalFinisher& finisher,
                        const std::string& folder, const std::string& to,
                        const std::vector<std::string>& names,
                        const std::vector<platform::FileStamp>* stamps = nullptr);

class Library;

// The library's side of it: the map of row `row` of `side` parked on the shelf, its row taken off
// the side; nothing, with the reason in `error`, where it stays.
std::optional<ParkedVersion> ShelveMapRow(Library& library, MapSide side, std::size_t row,
                                          std::string& error);
// A map parked on the shelf (`parked.folder`) brought back whole into `parked.side`, each file
// still the one `parked.map` names, its row added there; nothing, with the reason, where it
// stays.
std::optional<StepMap> UnshelveMap(Library& library, const ParkedVersion& parked,
                                   std::string& error);

}  // namespace vexim
