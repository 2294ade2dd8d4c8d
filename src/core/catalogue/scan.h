// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scan of a map folder into one side of the catalogue: the listing, then the level names
// read from the descriptors it found, several at a time where the folder allows.

#include <cstddef>
#include <vector>

#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

class MapFolders;

// A descriptor a scan has listed and still has to read: the level name of row `row` of `side`.
struct DescriptorRead {
  MapSide side;
  std::size_t row;
  platform::ListedEntry entry;
};

// Scans the side's freshly opened handle into the side's lists, which the caller has just
// cleared, appending the stock levels on the game side when the settings ask for them. Gives
// the number of rows added. The window's display list is not touched.
std::size_t ScanMapDirectory(MapFolders& folders, MapSide side);

// The two halves of a scan, so that the descriptors of both sides can be read together: the
// listing fills the side's keys, with empty level names for the descriptors it gives back;
// reading them fills in those names. The lists are only ever touched on the calling thread.
std::vector<DescriptorRead> ListMapDirectory(MapFolders& folders, MapSide side);
void ReadLevelNames(MapFolders& folders, std::vector<DescriptorRead>& reads);

}  // namespace vexim
