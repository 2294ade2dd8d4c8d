// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Find Duplicates: the custom maps of the two folders that hold the same content, and the maps
// that go by one name with other content.
//
// Two maps are duplicates when their files are the same, file for file: the same multiset of
// (extension in upper case, size, SHA-256), whatever the maps' names and folders. A map is
// read only where another could still hold the same: maps are grouped by their files' sizes
// first (a map of sizes no other has is never read), then by a quick hash of each file's first
// and last 4 KiB, and only the maps that still agree are read whole. Whole hashes come from the
// hash cache and go into it, so that a second search reads no file that is unchanged.
//
// Versions are maps of one key (one in each folder) or of one level name whose content
// differs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/hash_cache.h"
#include "core/map_side.h"

namespace vexim {

class MapFolders;

struct DuplicateFile {
  std::string name;
  std::uint64_t size = 0;
  // In the system's own unit (platform::FileStamp::modified).
  std::int64_t modified = 0;
  // The file as the search found it, so that what is done to the map later knows whether it is
  // still that file.
  platform::FileStamp stamp;
};

struct DuplicateMap {
  MapSide side = GameSide;
  MapKey key;
  std::string levelName;             // as the side lists it, bytes
  std::vector<DuplicateFile> files;  // by name
  // Within a group, maps of one content share this number (0, 1, ...): in a group of versions,
  // the maps that are also each other's duplicates.
  std::size_t content = 0;
};

enum class DuplicateKind {
  kDuplicates,  // every map of the group holds the same content
  kVersions,    // one key, or one level name, and content that differs
};

struct DuplicateGroup {
  DuplicateKind kind = DuplicateKind::kDuplicates;
  // The game folder's maps first, then by key.
  std::vector<DuplicateMap> maps;
};

struct DuplicatesFound {
  // Groups of duplicates first, then versions; each kind in the order of its first map, the
  // smaller group first where two start with one map. A map is in one group of duplicates at
  // most. A group of versions names every map of its key or level name, those that are
  // duplicates of one another too, each with its `content`, so that the player sees every copy
  // of each version; a key and a level name that name the same maps give one group.
  std::vector<DuplicateGroup> groups;
  // Maps one of whose files could not be read (or changed while it was read): neither
  // duplicates nor versions of anything, as their content is not known.
  std::vector<DuplicateMap> unreadable;
  // Why the search could not be made (a folder that cannot be listed); empty when it was.
  std::string error;
  // Stopped by the progress callback: nothing was found.
  bool cancelled = false;
};

// Searches both folders' listed custom maps (the game's own levels aside), as the lists show
// them. `progress` may be empty; it counts the bytes read, first of the quick hashes, and its
// total grows by the whole reads once the quick hashes tell which are needed.
DuplicatesFound FindDuplicates(MapFolders& folders, HashCache& hashes,
                               const HashProgress& progress = {});

}  // namespace vexim
