// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two map folders as this run knows them: where they are, what each holds, the settings
// file that names them, and the system and the windows they are reached through. The Library
// builds on it with what the operations keep.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/settings.h"
#include "core/errors.h"
#include "core/map_side.h"
#include "core/platform/platform.h"

namespace vexim {

class UserInterface;

class MapFolders {
 public:
  MapFolders(platform::System& system, UserInterface& userInterface);

  SideCatalogue& Side(MapSide side) { return sides[static_cast<int>(side)]; }
  const std::string& Directory(MapSide side) const {
    return side == GameSide ? settings.gameDirectory : settings.backupDirectory;
  }
  // The folder a side's lists were read from; before the first refresh, the setting taken
  // from the working directory as it is now.
  std::string ListedDirectory(MapSide side) {
    const std::string& listed = Side(side).directory;
    return listed.empty() ? system.AbsolutePath(Directory(side)) : listed;
  }

  platform::System& system;
  UserInterface& userInterface;
  Settings settings;
  // Where the settings file lives; fixed by LoadSettings, whatever the working directory
  // becomes later.
  std::string settingsPath;
  std::array<SideCatalogue, 2> sides;
  // The key "Run This Map" starts the game on.
  std::string runKey;
  // The map Map Info was last opened on, to look for again before the game is started on it:
  // another program may take it away while the window shows it. Nothing before Map Info is
  // first opened.
  struct MapInfoMap {
    MapKey key;              // as listed, a stock level's marker and all
    std::string folder;      // the folder its side was listed from
    std::string descriptor;  // its descriptor's name as Map Info found it; empty when none was
  };
  std::optional<MapInfoMap> mapInfoMap;
  ScanTuning scanTuning;
  // When set, the lists show the maps that came last first: the date a map came to the
  // player, in seconds since 1970, 0 where it is not known. Rows of one date, and those of no
  // known date (the game's own levels always among them) after all the others, keep the
  // order the settings give. Asked once per row at each sort, never in a comparison.
  std::function<std::int64_t(const MapKey&)> addedOf;
};

// Raises an error the one way the program does: the message, with the window it holds, and
// where it is known what exactly failed, a line that says so ("lucky.lab is already in the
// backup folder", "lucky.lab: Permission denied").
void RaiseError(MapFolders& folders, ErrorOwner owner, ErrorCode code,
                const std::string& detail = {});

// The program's own work in the map folders, for as long as an operation holds one: every
// operation that renames, deletes, creates or lists afresh in them holds one, so that the
// user interface never takes the program's own doing for another program's.
class OwnFolderWork {
 public:
  explicit OwnFolderWork(MapFolders& folders);
  ~OwnFolderWork();
  OwnFolderWork(const OwnFolderWork&) = delete;
  OwnFolderWork& operator=(const OwnFolderWork&) = delete;

 private:
  UserInterface& userInterface_;
};

}  // namespace vexim
