// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Switching the game folder to a map set, and making a set of what it holds.
//
// First a plan, from the catalogue as it is listed: which of the set's maps are here, by the
// content of their files, and what must move for the game folder to hold exactly those. A map
// matches a set's map when it has the same files (names compared as the catalogue compares
// them, letter case of a to z aside) with the same sizes and SHA-256; only maps whose key is in
// the set are looked at, sizes first, so that a map of other sizes is never read. Nothing
// moves; the windows show the plan. Then the switch: the custom maps that do not belong go out
// whole into the backup folder, then the set's maps found there come in, each move journaled
// and never replacing a file, the whole switch one step that Undo takes back.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/hash_cache.h"
#include "core/map_side.h"
#include "core/operations/history.h"
#include "core/sets/map_set.h"

namespace vexim {

class Library;

struct SetPlanMap {
  MapKey key;
  // The level name the catalogue lists; for a map missing from both folders, the set's.
  std::string name;
  // Where the map is now.
  MapSide side = GameSide;
  // Going out or blocked: the set has a map of this name, with other content, and the right
  // version is in neither folder (blocked: not in the backup folder either).
  bool rightVersionMissing = false;
  // Coming in: its files as the plan found them, so that one changed since is left where it is.
  std::vector<StepFile> files;
  // Coming in from the versions shelf: its folder there, in full.
  std::string shelfFolder{};
};

struct MapSetPlan {
  std::string setName;
  // The set's maps found with the same content in the backup folder: they come in.
  std::vector<SetPlanMap> comingIn;
  // The custom maps of the game folder that go out into the backup folder: those the set does
  // not hold, and those it holds by name with other content.
  std::vector<SetPlanMap> goingOut;
  // The set's maps that the game folder holds already, with the same content.
  std::vector<SetPlanMap> staying;
  // The set's maps found with the same content in neither folder but on the versions shelf:
  // they come in from there.
  std::vector<SetPlanMap> fromShelf;
  // The set's maps found with the same content in neither folder nor on the shelf, by the set's
  // level names.
  std::vector<SetPlanMap> missing;
  // Maps, in either folder, that go by the name of a set's map but hold other content.
  std::vector<SetPlanMap> otherContent;
  // Custom maps of the game folder that cannot go out: the backup folder holds a map of the same
  // name, which a move would have to mix with it. They stay in the game folder, and a set's map
  // of their name in the backup folder, if it is one, stays there.
  std::vector<SetPlanMap> blocked;
  // Custom maps of the game folder of a set's name, with other content, whose names the backup
  // folder holds: they go onto the versions shelf to make way for the set's map from there.
  std::vector<SetPlanMap> shelvedOut;
  // The maps the game folder will list once the plan is carried out (the game's own levels
  // among them where they are listed), and the game's limit on them.
  std::size_t gameMapsAfter = 0;
  int mapLimit = 0;
  // The backup folder's entries as the plan listed them, when the system could mark them: while
  // they stay so, the files of the maps coming in are those the plan found.
  std::optional<platform::FileStamp> backupMark;
  // Why no plan could be made (a folder that cannot be listed); empty when there is one.
  std::string error;
  // Stopped by the progress callback: nothing is planned.
  bool cancelled = false;

  bool Ready() const { return error.empty() && !cancelled; }
};

// What the set would change in the folders as they are listed now. Reads only the files of the
// maps whose key the set holds, and each of those only where its size matches and the hash cache
// does not already know it. `progress` may be empty.
MapSetPlan PlanMapSet(Library& library, const MapSet& set, const HashProgress& progress = {});

struct MapSetApplied {
  std::vector<MapKey> wentOut;
  std::vector<MapKey> cameIn;
  // Those of them that came from the versions shelf.
  std::vector<MapKey> cameFromShelf;
  // Maps planned to come in whose files changed since the plan: left where they are.
  std::vector<MapKey> changedSincePlan;
  // Whether an error stopped the switch; the user was told.
  bool stopped = false;
};

// Carries out the plan: the maps going out first, then those coming in, each whole or not at
// all; recorded as one step of the history.
MapSetApplied ApplyMapSet(Library& library, const MapSetPlan& plan);

// How many of a set's maps the folders list, by name alone (a map's key): the quick look that
// reads no file, for the list of saved sets. Whether each is the set's very map, file for file,
// is the plan's to tell.
struct SetMapsListed {
  std::size_t inGame = 0;
  // Listed in the backup folder only, out of the game's reach until they come back.
  std::size_t parked = 0;
};

// The custom maps the two folders list, by key, taken once for counting the maps of many sets.
class ListedMapKeys {
 public:
  explicit ListedMapKeys(Library& library);
  // A map listed in both folders counts where the game finds it.
  SetMapsListed Count(const MapSet& set) const;

 private:
  std::unordered_set<MapKey> game_;
  std::unordered_set<MapKey> backup_;
};

// The game folder's custom maps as a set called `name`, each file hashed (through the cache).
// Nothing, with the reason, where a map's file cannot be read. A map whose descriptor names no
// level is kept under its descriptor's file name: a set names every map it holds.
std::variant<MapSet, std::string> MapSetOfGameFolder(Library& library, const std::string& name,
                                                     const HashProgress& progress = {});
// The same of some maps of one side, by key, as they are listed there: what an install just
// put in holds, for instance.
std::variant<MapSet, std::string> MapSetOfMaps(Library& library, MapSide side,
                                               const std::unordered_set<MapKey>& only,
                                               const HashProgress& progress = {});

}  // namespace vexim
