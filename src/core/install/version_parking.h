// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Taking another version of a map while keeping the player's: before the install puts the
// incoming version in, the player's is parked whole where it can come back, into the backup
// folder where its names are free there (and the install goes into the game folder), else onto
// the versions shelf. Never replaced, never deleted.

#include <string>
#include <vector>

#include "core/install/map_install.h"
#include "core/operations/history.h"

namespace vexim {

class Library;

struct VersionsParked {
  // The player's versions parked, in the order of the plan's versions.
  std::vector<ParkedVersion> parked;
  // Why a player's version stayed where it is, one line each: its incoming version stays out.
  std::vector<std::string> problems;
};

// Parks the player's version of each other version the plan offers, then takes the incoming
// versions of those parked among the plan's maps (TakeOtherVersions). A version whose player's
// version could not be parked stays left out, and the player's stays where it is.
VersionsParked ParkPlayersVersions(Library& library, InstallPlan& plan);

// Puts parked versions back where they were, as they were: for an install that put their
// incoming versions in after all. Gives why, one line each, where one stays parked.
std::vector<std::string> UnparkVersions(Library& library, const std::vector<ParkedVersion>& parked);

}  // namespace vexim
