// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/map_files.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/history.h"
#include "core/journal.h"
#include "core/library.h"
#include "core/refresh.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

using EntryGroups = std::unordered_map<MapKey, std::vector<std::string>>;

// The selected rows of a side that the catalogue lists, in ascending order.
std::vector<std::size_t> SelectedRows(Library& library, MapSide side) {
  std::vector<std::size_t> rows = library.userInterface.List(side).SelectedRows();
  std::erase_if(rows, [&](std::size_t row) { return row >= library.Side(side).keys.size(); });
  return rows;
}

// Lists the directory afresh, once for the whole operation, and gathers the entries of each
// wanted map in listing order. A directory that can no longer be listed, or whose listing broke
// off, gives empty groups: a map seen only in part must not be moved or deleted in part.
EntryGroups GroupEntries(platform::Directory& directory, const std::vector<MapKey>& keys,
                         const std::vector<std::size_t>& rows) {
  EntryGroups groups;
  for (std::size_t row : rows) {
    groups.try_emplace(keys[row]);
  }
  directory.Rewind();
  std::string name;
  while (directory.Next(name)) {
    if (auto key = KeyOfEntry(name)) {
      if (auto group = groups.find(*key); group != groups.end()) {
        group->second.push_back(name);
      }
    }
  }
  if (directory.ListingFailed()) {
    for (auto& group : groups) {
      group.second.clear();
    }
  }
  return groups;
}

std::string FolderName(MapSide side) {
  return side == GameSide ? "the game folder" : "the backup folder";
}

// Moves every entry of one map, or none: a name already taken in the target stops the map
// before anything moved, and a rename that still fails puts back what had moved. Gives nothing
// when the map moved, else what stopped it, in words.
std::optional<std::string> MoveMapEntries(platform::Directory& from, platform::Directory* to,
                                          MapSide target, const std::vector<std::string>& entries) {
  if (to == nullptr) {
    return "Cannot open " + FolderName(target) + ".";
  }
  for (const std::string& name : entries) {
    if (to->Contains(name)) {
      return name + " is already in " + FolderName(target) + ".";
    }
  }
  for (std::size_t moved = 0; moved < entries.size(); ++moved) {
    if (!from.MoveEntryTo(entries[moved], *to)) {
      std::string reason = "Cannot move " + entries[moved] + " into " + FolderName(target);
      const std::string system = from.LastError();
      reason += system.empty() ? "." : ": " + system + ".";
      while (moved > 0) {
        --moved;
        to->MoveEntryTo(entries[moved], from);
      }
      return reason;
    }
  }
  return std::nullopt;
}

// Takes the handled rows (in the order handled, bottom-up) off the side, in the catalogue's
// lists and in the window's, in one step each. Gives their keys and names in that order.
void TakeRows(Library& library, MapSide side, const std::vector<std::size_t>& handled,
              std::vector<MapKey>* takenKeys, std::vector<std::string>* takenNames) {
  if (handled.empty()) {
    return;
  }
  SideCatalogue& catalogue = library.Side(side);
  std::vector<bool> gone(catalogue.keys.size(), false);
  for (std::size_t row : handled) {
    gone[row] = true;
    if (takenKeys != nullptr) {
      takenKeys->push_back(std::move(catalogue.keys[row]));
      takenNames->push_back(std::move(catalogue.names[row]));
    }
  }
  std::vector<std::size_t> ascending(handled.rbegin(), handled.rend());
  std::size_t kept = 0;
  for (std::size_t row = 0; row < gone.size(); ++row) {
    if (gone[row]) {
      continue;
    }
    if (kept != row) {
      catalogue.keys[kept] = std::move(catalogue.keys[row]);
      catalogue.names[kept] = std::move(catalogue.names[row]);
    }
    ++kept;
  }
  catalogue.keys.resize(kept);
  catalogue.names.resize(kept);
  library.userInterface.List(side).RemoveRows(ascending);
}

// Moves the handled rows from one side to the end of the other, bottom-up order kept; `files`
// gives each handled row's descriptor as named on disk.
void TransferRows(Library& library, MapSide from, const std::vector<std::size_t>& handled,
                  const std::vector<std::string>& files) {
  if (handled.empty()) {
    return;
  }
  std::vector<MapKey> keys;
  std::vector<std::string> names;
  TakeRows(library, from, handled, &keys, &names);
  SideCatalogue& target = library.Side(OtherSide(from));
  target.keys.insert(target.keys.end(), keys.begin(), keys.end());
  target.names.insert(target.names.end(), names.begin(), names.end());
  DisplayList& display = library.userInterface.List(OtherSide(from));
  const std::size_t first = display.Count();
  display.Append(names);
  display.SetRowFiles(files, first);
}

// Ends an operation on an error that stops it. What was done so far is shown as a finished
// operation shows it, the side that received rows in order and the counts and warning true,
// since players keep to the game's limit by them; then the message. The window stays disabled
// until the user has read it.
void StopWith(Library& library, std::optional<MapSide> receiving, ErrorCode code,
              const std::string& detail = {}) {
  if (receiving) {
    SortSide(library, *receiving, library.Side(*receiving).keys.size());
  }
  UpdateMapCounts(library);
  RaiseError(library, ErrorOwner::kMainWindow, code, detail);
  library.userInterface.SetBusyCursor(false);
}

// The descriptor among a map's entries; empty when it has gone meanwhile.
std::string DescriptorAmong(const std::vector<std::string>& entries) {
  for (const std::string& name : entries) {
    if (HasDescriptorExtension(name)) {
      return name;
    }
  }
  return {};
}

// Deletes the files of one map; gives back those still on disk. A file that cannot be deleted
// is reported and the rest still go, but the descriptor goes last and only once every other
// file is gone: a map with files left keeps its descriptor, so that it stays listed as the map
// it still is, instead of leaving nameless files behind that block its name.
std::vector<std::string> DeleteMapEntries(Library& library, platform::Directory& directory,
                                          const std::vector<std::string>& entries) {
  std::vector<std::string> left;
  const auto deleteOne = [&](const std::string& name) {
    if (!directory.DeleteEntry(name)) {
      const std::string system = directory.LastError();
      RaiseError(library, ErrorOwner::kMainWindow, ErrorCode::kCannotDelete,
                 system.empty() ? name + " could not be deleted." : name + ": " + system + ".");
      left.push_back(name);
    }
  };
  std::vector<const std::string*> descriptors;
  for (const std::string& name : entries) {
    if (HasDescriptorExtension(name)) {
      descriptors.push_back(&name);
    } else {
      deleteOne(name);
    }
  }
  if (!left.empty()) {
    for (const std::string* name : descriptors) {
      left.push_back(*name);
    }
    return left;
  }
  for (const std::string* name : descriptors) {
    deleteOne(*name);
  }
  return left;
}

// Marks again the rows of these maps, which an operation left in place after ordering the side.
void MarkRowsOf(Library& library, MapSide side, const std::vector<MapKey>& mapKeys) {
  if (mapKeys.empty()) {
    return;
  }
  const std::unordered_set<MapKey> wanted(mapKeys.begin(), mapKeys.end());
  const std::vector<MapKey>& keys = library.Side(side).keys;
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    if (wanted.contains(keys[row])) {
      rows.push_back(row);
    }
  }
  library.userInterface.List(side).MarkRows(rows);
}

// The operation's journal: every selected map that is still there, with its files, before the
// first of them is touched.
std::unique_ptr<Journal> BeginJournal(Library& library, JournalOperation operation,
                                      const std::string& from, const std::string& to,
                                      const EntryGroups& groups) {
  JournalRecord record{operation, from, to, {}};
  record.maps.reserve(groups.size());
  for (const auto& [key, entries] : groups) {
    if (!entries.empty()) {
      record.maps.push_back(entries);
    }
  }
  if (record.maps.empty()) {
    return nullptr;
  }
  return Journal::Begin(library.system, record, library.journalFinisher);
}

void BeginBusy(Library& library) {
  library.userInterface.SetMainWindowEnabled(false);
  library.userInterface.SetBusyCursor(true);
}

void EndBusy(Library& library) {
  library.userInterface.SetMainWindowEnabled(true);
  library.userInterface.SetBusyCursor(false);
}

}  // namespace

MovedMaps MoveMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows) {
  MovedMaps moved;
  SideCatalogue& source = library.Side(from);
  if (!source.handle || rows.empty()) {
    return moved;
  }
  OwnFolderWork ownWork(library);
  BeginBusy(library);

  const MapSide to = OtherSide(from);
  EntryGroups groups = GroupEntries(*source.handle, source.keys, rows);
  const std::string targetFolder = library.ListedDirectory(to);
  auto target = library.system.OpenDirectory(targetFolder);
  const std::unique_ptr<Journal> journal =
      target
          ? BeginJournal(library, JournalOperation::kMove, source.directory, targetFolder, groups)
          : nullptr;
  std::vector<std::size_t> handled;
  handled.reserve(rows.size());
  std::vector<std::string> handledFiles;
  handledFiles.reserve(rows.size());
  const auto stop = [&](ErrorCode code, const std::string& detail = {}) {
    TransferRows(library, from, handled, handledFiles);
    StopWith(library, to, code, detail);
    moved.stopped = true;
    return moved;
  };

  // Bottom-up, so that a row taken off never shifts one still to come.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    const MapKey& key = source.keys[*row];
    if (from == GameSide && HasStockMarker(key)) {
      return stop(ErrorCode::kStockLevel);
    }
    std::vector<std::string>& entries = groups[key];
    if (entries.empty()) {
      return stop(ErrorCode::kMapGone);
    }
    if (const auto stopped = MoveMapEntries(*source.handle, target.get(), to, entries)) {
      return stop(ErrorCode::kCannotMove, *stopped);
    }
    handledFiles.push_back(DescriptorAmong(entries));
    moved.maps.emplace_back(key, std::move(entries));
    entries.clear();  // moved away: a second row of the same key finds nothing
    handled.push_back(*row);
  }

  TransferRows(library, from, handled, handledFiles);
  SortSide(library, to, library.Side(to).keys.size());
  UpdateMapCounts(library);
  EndBusy(library);
  return moved;
}

void MoveMaps(Library& library, MapSide from) {
  const MovedMaps moved = MoveMapRows(library, from, SelectedRows(library, from));
  RecordMove(library, from, moved);
}

void DeleteMaps(Library& library) {
  MapSide side = GameSide;
  std::vector<std::size_t> selected = SelectedRows(library, GameSide);
  if (selected.empty()) {
    side = BackupSide;
    selected = SelectedRows(library, BackupSide);
    if (selected.empty()) {
      return;
    }
  }
  SideCatalogue& catalogue = library.Side(side);
  if (!catalogue.handle) {
    return;
  }
  OwnFolderWork ownWork(library);
  BeginBusy(library);

  EntryGroups groups = GroupEntries(*catalogue.handle, catalogue.keys, selected);
  const std::unique_ptr<Journal> journal =
      BeginJournal(library, JournalOperation::kDelete, catalogue.directory, {}, groups);
  std::vector<std::size_t> handled;
  handled.reserve(selected.size());
  // The maps with a file left on disk: their rows stay, still selected.
  std::vector<MapKey> kept;

  for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
    const MapKey& key = catalogue.keys[*row];
    if (side == GameSide && HasStockMarker(key)) {
      TakeRows(library, side, handled, nullptr, nullptr);
      StopWith(library, std::nullopt, ErrorCode::kStockLevel);
      return;
    }
    std::vector<std::string>& entries = groups[key];
    if (entries.empty()) {
      TakeRows(library, side, handled, nullptr, nullptr);
      StopWith(library, std::nullopt, ErrorCode::kMapGone);
      return;
    }
    entries = DeleteMapEntries(library, *catalogue.handle, entries);
    if (entries.empty()) {
      handled.push_back(*row);
    } else {
      kept.push_back(key);
    }
  }

  TakeRows(library, side, handled, nullptr, nullptr);
  SortSide(library, side, catalogue.keys.size());
  MarkRowsOf(library, side, kept);
  UpdateMapCounts(library);
  EndBusy(library);
}

}  // namespace vexim
