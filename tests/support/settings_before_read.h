// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings a test or a fuzz target holds before it reads or loads a settings file: folders
// no file names, so that a field the read set is told from one it left, and the built-in flags.

#include "core/catalogue/settings.h"

namespace vexim::testing {

inline Settings SettingsBeforeRead() {
  Settings settings;
  settings.gameDirectory = "old-game";
  settings.backupDirectory = "old-backup";
  settings.exitOnLaunch = false;
  settings.stockLevelsListed = true;
  settings.sortByFile = true;
  return settings;
}

}  // namespace vexim::testing
