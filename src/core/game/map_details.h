// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Map Info's contents and starting the game.

#include <string>
#include <vector>

#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

class MapFolders;

inline constexpr const char* kGameExecutable = "kavro.exe";

// Fills Map Info with the files of the side's current row and opens it.
void OpenMapDetails(MapFolders& folders, MapSide side);

// Starts the game plainly; ends the program afterwards when the settings ask for it and the
// game did start.
void LaunchGame(MapFolders& folders);

// Whether the map last opened in Map Info has left the folder it was listed from since: its
// descriptor is no longer there under any spelling of its name, or the folder is gone. A stock
// level never leaves, as the game holds it; with Map Info never opened, nothing has left.
bool MapInfoMapGone(MapFolders& folders);

enum class MapRun {
  kStarted,
  kMapGone,        // nothing started; see MapInfoMapGone
  kNoGame,         // error 5 raised
  kFailedToStart,  // the failure shown
};

// Starts the game on the map last opened in Map Info, unless that map has gone meanwhile.
MapRun RunMap(MapFolders& folders);

// The game in the folder the game list was read from.
std::string GameExecutablePath(MapFolders& folders);

// What the user is told when the game is there but did not start.
std::string LaunchFailureMessage(const platform::ProcessStart& start);

}  // namespace vexim
