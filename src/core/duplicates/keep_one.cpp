// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/duplicates/keep_one.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/operations/trash.h"
#include "core/operations/version_shelf.h"

namespace vexim {

namespace {

// A map of the group with the row that lists it now.
struct Listed {
  const DuplicateMap* map;
  std::size_t row;
};

std::string NameOf(const DuplicateMap& map) {
  for (const DuplicateFile& file : map.files) {
    if (HasDescriptorExtension(file.name)) {
      return file.name;
    }
  }
  return map.files.empty() ? map.key : map.files.front().name;
}

// Finds the rows of `maps` on their sides, and adds to `changed` why a map is not as the search
// found it: no longer listed, a file gone, added, changed or replaced. One listing of each folder
// for all of them.
std::vector<Listed> ListedAsFound(Library& library, const std::vector<const DuplicateMap*>& maps,
                                  std::vector<std::string>& changed) {
  std::vector<Listed> listed;
  for (const MapSide side : {GameSide, BackupSide}) {
    SideCatalogue& catalogue = library.Side(side);
    std::vector<Listed> ofSide;
    for (const DuplicateMap* map : maps) {
      if (map->side != side) {
        continue;
      }
      const auto row = std::find(catalogue.keys.begin(), catalogue.keys.end(), map->key);
      if (!catalogue.handle || row == catalogue.keys.end()) {
        changed.push_back(NameOf(*map) + " is no longer listed in " + FolderName(side) + ".");
        continue;
      }
      ofSide.push_back({map, static_cast<std::size_t>(row - catalogue.keys.begin())});
    }
    if (ofSide.empty()) {
      continue;
    }
    std::vector<std::size_t> rows;
    for (const Listed& one : ofSide) {
      rows.push_back(one.row);
    }
    EntryGroups now = GroupEntries(*catalogue.handle, catalogue.keys, rows);
    for (const Listed& one : ofSide) {
      const std::vector<std::string>& names = now[one.map->key];
      const std::set<std::string> present(names.begin(), names.end());
      std::set<std::string> found;
      bool same = true;
      for (const DuplicateFile& file : one.map->files) {
        found.insert(file.name);
        if (!present.contains(file.name)) {
          changed.push_back(file.name + " is no longer in " + FolderName(side) + ".");
          same = false;
          continue;
        }
        const std::optional<platform::FileStamp> stamp = catalogue.handle->Stamp(file.name);
        if (!stamp || *stamp != file.stamp) {
          changed.push_back(file.name + " in " + FolderName(side) + " was changed or replaced.");
          same = false;
        }
      }
      for (const std::string& name : present) {
        if (!found.contains(name)) {
          changed.push_back(name + " was added to " + NameOf(*one.map) + " in " + FolderName(side) +
                            ".");
          same = false;
        }
      }
      if (same) {
        listed.push_back(one);
      }
    }
  }
  return listed;
}

// The group's other maps as they are listed now, where every map of the group, the kept one
// too, is still as the search found it; else nothing, and `changed` says why.
std::optional<std::vector<Listed>> OthersAsFound(Library& library, const DuplicateGroup& group,
                                                 std::size_t kept,
                                                 std::vector<std::string>& changed) {
  std::vector<const DuplicateMap*> maps;
  for (const DuplicateMap& map : group.maps) {
    maps.push_back(&map);
  }
  std::vector<Listed> listed = ListedAsFound(library, maps, changed);
  if (!changed.empty() || kept >= group.maps.size()) {
    return std::nullopt;
  }
  std::erase_if(listed, [&](const Listed& one) { return one.map == &group.maps[kept]; });
  return listed;
}

std::vector<std::size_t> RowsOn(const std::vector<Listed>& listed, MapSide side) {
  std::vector<std::size_t> rows;
  for (const Listed& one : listed) {
    if (one.map->side == side) {
      rows.push_back(one.row);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool NamesTaken(platform::Directory& folder, const DuplicateMap& map) {
  return std::any_of(map.files.begin(), map.files.end(),
                     [&](const DuplicateFile& file) { return folder.Contains(file.name); });
}

}  // namespace

KeepOutcome KeepOneTrashOthers(Library& library, const DuplicateGroup& group, std::size_t kept) {
  KeepOutcome outcome;
  const auto others = OthersAsFound(library, group, kept, outcome.changed);
  if (!others) {
    return outcome;
  }
  std::vector<Step> parts;
  for (const MapSide side : {GameSide, BackupSide}) {
    const std::vector<std::size_t> rows = RowsOn(*others, side);
    if (rows.empty()) {
      continue;
    }
    const std::vector<TrashedMap> trashed = TrashMapRows(library, side, rows);
    outcome.done += trashed.size();
    parts.push_back(TrashStep(library, side, trashed));
    // A map the Trash did not take stops the action: the maps that went are still one step.
    if (trashed.size() != rows.size()) {
      break;
    }
  }
  RecordParts(library, std::move(parts));
  return outcome;
}

KeepOutcome KeepOneParkOthers(Library& library, const DuplicateGroup& group, std::size_t kept) {
  KeepOutcome outcome;
  auto others = OthersAsFound(library, group, kept, outcome.changed);
  if (!others) {
    return outcome;
  }
  std::erase_if(*others, [](const Listed& one) { return one.map->side != GameSide; });
  // A map whose names are taken in the backup folder is never moved over them: it goes onto the
  // versions shelf once the others are across.
  const std::unique_ptr<platform::Directory> backup =
      library.system.OpenDirectory(library.ListedDirectory(BackupSide));
  std::vector<const DuplicateMap*> toShelf;
  std::erase_if(*others, [&](const Listed& one) {
    const bool taken = backup != nullptr && NamesTaken(*backup, *one.map);
    if (taken) {
      toShelf.push_back(one.map);
    }
    return taken;
  });
  std::vector<Step> parts;
  const std::vector<std::size_t> rows = RowsOn(*others, GameSide);
  if (!rows.empty()) {
    const MovedMaps moved = MoveMapRows(library, GameSide, rows);
    outcome.done = moved.maps.size();
    parts.push_back(MoveStep(library, GameSide, moved));
    // A map the move did not take stops the action: the maps that went are still one step.
    if (moved.stopped || moved.maps.size() != rows.size()) {
      RecordParts(library, std::move(parts));
      return outcome;
    }
  }
  Step shelf;
  shelf.kind = StepKind::kShelf;
  shelf.from = GameSide;
  shelf.fromFolder = library.Side(GameSide).directory;
  for (const DuplicateMap* map : toShelf) {
    // The rows moved above: each map is looked for again by its key.
    const std::vector<MapKey>& keys = library.Side(GameSide).keys;
    const auto row = std::find(keys.begin(), keys.end(), map->key);
    std::string why = "It is no longer listed in the game folder.";
    std::optional<ParkedVersion> shelved;
    if (row != keys.end()) {
      shelved = ShelveMapRow(library, GameSide, static_cast<std::size_t>(row - keys.begin()), why);
    }
    if (shelved) {
      shelf.parked.push_back(std::move(*shelved));
    } else {
      outcome.notParked.push_back({*map, std::move(why)});
    }
  }
  outcome.shelved = shelf.parked.size();
  outcome.done += outcome.shelved;
  parts.push_back(std::move(shelf));
  RecordParts(library, std::move(parts));
  return outcome;
}

bool ParkingTaken(Library& library, const DuplicateMap& map) {
  const std::unique_ptr<platform::Directory> backup =
      library.system.OpenDirectory(library.ListedDirectory(BackupSide));
  return backup != nullptr && NamesTaken(*backup, map);
}

}  // namespace vexim
