// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "core/map_side.h"

namespace vexim {

class MapFolders;

enum class RefreshResult { kDone = 0, kNoGameDirectory = 1, kNoBackupDirectory = 2 };

// Rebuilds both lists from the two directories.
RefreshResult RefreshCatalogue(MapFolders& folders);

// Rebuilds both lists from the folders they were last read from, as a change that another
// program made on disk calls for. Nothing is asked of the user: a folder that cannot be opened
// (it went away) leaves its own side empty and counted 0, and the other side is listed.
void FollowFolders(MapFolders& folders);

// Creates the backup directory the settings name, one level; its parent must exist.
bool MakeBackupDirectory(MapFolders& folders);

// Orders rows 0 to n-1 of the side by the upper-cased map key, or by the upper-cased level name
// when the settings say so; by the date each map came, newest first, while the folders'
// `addedOf` is set, the settings' order then ranking rows of one date and those of none, which
// come last. Rows with equal sort keys end in the reverse of their order before.
void SortSide(MapFolders& folders, MapSide side, std::size_t n);

// Recomputes the two counts and the over-limit warning and hands them to the window.
void UpdateMapCounts(MapFolders& folders);

// How many maps the game offers; the eleven stock levels count against it when listed.
int MapLimit(bool stockLevelsListed);

}  // namespace vexim
