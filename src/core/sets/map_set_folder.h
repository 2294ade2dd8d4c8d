// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder the player's map sets are saved in: what it holds, and a set renamed or deleted
// there. A set is whole under one name or another at every moment: a rename writes the set
// under its new name before the old file goes, and never replaces a file.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/platform.h"
#include "core/sets/map_set.h"

namespace vexim {

struct SavedMapSet {
  std::string fileName;  // NAME.vexset, as named on disk
  std::string name;      // the file's name without the extension: what the player calls it
  // The set the file holds, or why it holds none.
  std::variant<MapSet, std::string> set;
};

// The set files of `folder`, by name; an unreadable file is listed with its reason. Nothing where
// the folder is not there yet.
std::vector<SavedMapSet> ListMapSets(platform::System& system, const std::string& folder);

struct MapSetRenamed {
  enum class Outcome { kRenamed, kNameTaken, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string path;     // the set's file now
  std::string message;  // why it was not renamed
};

// Gives the set file `fileName` of `folder` the name `newName`, the set's own name with it.
// A set file that cannot be read keeps its bytes and only changes its name.
MapSetRenamed RenameMapSet(platform::System& system, const std::string& folder,
                           const std::string& fileName, const std::string& newName);

struct MapSetKept {
  enum class Outcome {
    kKept,         // written under `name`
    kKeptAlready,  // a set of the same maps is there, as `name`: nothing was written
    kFailed,
  };
  Outcome outcome = Outcome::kFailed;
  std::string name;     // the name it is kept under
  std::string message;  // why it was not kept
};

// Keeps a set that came from elsewhere (a download) among the player's sets in `folder`: under
// its own name, or where a set of other maps has that name, the first free of "NAME (2)",
// "NAME (3)" and on. A set of the same maps (each map's name and files; the notes aside) kept
// under any name already is not written again. No file is ever replaced.
MapSetKept KeepMapSet(platform::System& system, const std::string& folder, const MapSet& set);

// Deletes the set file `fileName` of `folder`; why not, where it stays.
std::optional<std::string> DeleteMapSet(platform::System& system, const std::string& folder,
                                        const std::string& fileName);

}  // namespace vexim
