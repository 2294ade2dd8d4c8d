// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two map lists, their keys and the scan of a map directory.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map_side.h"
#include "platform/platform.h"

namespace vexim {

class Library;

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
};

bool HasStockMarker(std::string_view key);
// Appends the path separator unless the path already ends with it, then the name.
std::string& AppendPathPart(std::string& path, std::string_view name);

// Whether an entry name is a map's descriptor: it ends in ".rcm", in any case. The last dot of
// a descriptor's name is the one before "rcm", as no dot follows it.
bool HasDescriptorExtension(std::string_view name);

// The key an entry name belongs to: the part before its last ".", upper-cased; nothing for a
// name without a ".".
std::optional<MapKey> KeyOfEntry(std::string_view entryName);

// The level name from a descriptor's "NAME:" line; nothing when the file cannot be opened or
// has no such line.
std::optional<std::string> ReadLevelName(platform::InputFile& file);
std::optional<std::string> ReadLevelName(platform::System& system, const std::string& path);

// How a scan reads its descriptors. With several reads in flight a disk that has nothing cached
// answers them together instead of one by one; below `concurrentFrom` descriptors starting the
// readers would cost more than it gains, and a folder that takes no reads from several threads
// at once is read in listing order.
struct ScanTuning {
  unsigned readers = 16;
  std::size_t concurrentFrom = 4096;
};

// A descriptor a scan has listed and still has to read: the level name of row `row` of `side`.
struct DescriptorRead {
  MapSide side;
  std::size_t row;
  platform::ListedEntry entry;
};

// Scans the side's freshly opened handle into the side's lists, which the caller has just
// cleared, appending the stock levels on the game side when the settings ask for them. Gives
// the number of rows added. The window's display list is not touched.
std::size_t ScanMapDirectory(Library& library, MapSide side);

// The two halves of a scan, so that the descriptors of both sides can be read together: the
// listing fills the side's keys, with empty level names for the descriptors it gives back;
// reading them fills in those names. The lists are only ever touched on the calling thread.
std::vector<DescriptorRead> ListMapDirectory(Library& library, MapSide side);
void ReadLevelNames(Library& library, std::vector<DescriptorRead>& reads);

}  // namespace vexim
