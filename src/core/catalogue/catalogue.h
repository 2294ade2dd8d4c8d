// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The catalogue's pieces that stand on their own: a map's key, the stock levels, the test of a
// descriptor's name, the level name a descriptor gives, and one side's lists. The scan that
// fills those lists from a folder is in scan.h.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalogue/kept_listing.h"
#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

// A map's identity: the upper-cased base name of its descriptor, or a stock level's key.
using MapKey = std::string;
using MapDirHandle = std::unique_ptr<platform::Directory>;

inline constexpr std::string_view kStockMarker = "#*#";
inline constexpr std::string_view kDescriptorExtension = ".RCM";

struct StockLevel {
  std::string_view displayName;
  std::string_view key;
};

inline constexpr std::array<StockLevel, 11> StockLevels = {{
    {"Copper Flats [TVK]", "cprflat#*#"},
    {"Red Mesa [TVK]", "redmesa#*#"},
    {"The Stockade [TVK]", "stockade#*#"},
    {"The Mill [TVK]", "mill#*#"},
    {"Pickett's Wagon Works [TVK]", "pickett#*#"},
    {"Trenches [TVK]", "smlfight#*#"},
    {"Lanterns At Dusk [TVK]", "mltlant#*#"},
    {"Riverbend [TVK]", "rivrbend#*#"},
    {"Bell Tower [TVK]", "belltowr#*#"},
    {"Refuge [TVK]", "camp_2p#*#"},
    {"Badlands [TVK]", "badlands#*#"},
}};

// One side of the catalogue. Row i of `keys` and of `names` (the level names, as bytes) is row
// i of the side's display list in the window.
struct SideCatalogue {
  // The folder the lists were read from, in full, so that what is acted on is what is shown
  // even when the working directory moves afterwards. Set at each refresh.
  std::string directory;
  MapDirHandle handle;
  std::vector<MapKey> keys;
  std::vector<std::string> names;
  // The folder's entries as the scan listed them, which tell a map's files while the folder's
  // entries are still those (see listed_files.h).
  KeptListing listing;
};

// The key of an entry of a set of keys, or of a map by them: what a pass over wanted keys looks
// at, whichever of the two it is given.
inline const MapKey& WantedKey(const MapKey& key) {
  return key;
}
template <typename Value>
const MapKey& WantedKey(const std::pair<const MapKey, Value>& entry) {
  return entry.first;
}

bool HasStockMarker(std::string_view key);
// Appends the path separator unless the path already ends with it, then the name.
std::string& AppendPathPart(std::string& path, std::string_view name);

// Whether an entry name is a map's descriptor: it ends in ".rcm", in any case. The last dot of
// a descriptor's name is the one before "rcm", as no dot follows it.
bool HasDescriptorExtension(std::string_view name);

// The key an entry name belongs to: the part before its last ".", upper-cased; nothing for a
// name without a ".".
std::optional<MapKey> KeyOfEntry(std::string_view entryName);

// The level name from a descriptor's "NAME:" line; nothing when the file has no such line.
std::optional<std::string> ReadLevelName(platform::InputFile& file);

// How a scan reads its descriptors. With several reads in flight a disk that has nothing cached
// answers them together instead of one by one; below `concurrentFrom` descriptors starting the
// readers would cost more than it gains, and a folder that takes no reads from several threads
// at once is read in listing order. The map folders hold it, so it stands here, below them,
// and not beside the scan.
struct ScanTuning {
  unsigned readers = 16;
  std::size_t concurrentFrom = 4096;
};

}  // namespace vexim
