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

// Starts the game on the map last opened in Map Info.
void RunMap(MapFolders& folders);

// The game in the folder the game list was read from.
std::string GameExecutablePath(MapFolders& folders);

// What the user is told when the game is there but did not start.
std::string LaunchFailureMessage(const platform::ProcessStart& start);

}  // namespace vexim
