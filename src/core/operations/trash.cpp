// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/trash.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/operations/history.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// A message names at most this many maps; a longer list would only push the window off the
// screen.
constexpr std::size_t kMapsNamed = 10;

using platform::ParentOf;

std::string Maps(std::size_t count) {
  return count == 1 ? "1 map" : std::to_string(count) + " maps";
}

// "lucky.lab: No space left on device", in the system's words where it gave any.
std::string Refusal(const std::string& name, const std::string& reason, const char* otherwise) {
  return reason.empty() ? name + " " + otherwise : name + ": " + reason;
}

// The map's descriptor among its files, by which the messages name it; else its first file.
std::string NameOfMap(const std::vector<std::string>& names) {
  const std::string descriptor = DescriptorAmong(names);
  return descriptor.empty() && !names.empty() ? names.front() : descriptor;
}

std::vector<std::string> NamesOf(const std::vector<TrashedMapFile>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const TrashedMapFile& file : files) {
    names.push_back(file.name);
  }
  return names;
}

// Tells the user, in one message, about every map that did not go or come back whole.
void Report(Library& library, const std::string& heading, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return;
  }
  std::string text = heading;
  for (std::size_t line = 0; line < lines.size() && line < kMapsNamed; ++line) {
    text += "\n" + lines[line];
  }
  if (lines.size() > kMapsNamed) {
    text += "\n... and " + Maps(lines.size() - kMapsNamed) + " more.";
  }
  library.userInterface.ShowTrashProblem(text);
}

// Where a map's files are in the Trash, for the user to find them by hand: by the name it had
// where the Trash did not tell its place.
std::string PlacesOf(const std::vector<TrashedMapFile>& files) {
  std::string places;
  for (const TrashedMapFile& file : files) {
    places +=
        (places.empty() ? "" : ", ") + (file.trashed.path.empty() ? file.name : file.trashed.path);
  }
  return places;
}

// The first file of a map whose place the Trash did not tell; nothing where it told them all.
const TrashedMapFile* PlaceNotTold(const TrashedMap& map) {
  for (const TrashedMapFile& file : map.files) {
    if (file.trashed.path.empty()) {
      return &file;
    }
  }
  return nullptr;
}

// The Trash's folders, to be synced with the map folder: its info/ first, since each .trashinfo
// is made before its file moves, so that a power cut never keeps a file in files/ without it.
void NoteTrashFolders(Journal* journal, const std::vector<TrashedMapFile>& files) {
  if (journal == nullptr) {
    return;
  }
  for (const TrashedMapFile& file : files) {
    journal->AlsoSync(ParentOf(file.trashed.info));
    journal->AlsoSync(ParentOf(file.trashed.path));
  }
}

// The stamp of a file about to go to the Trash, taken in the folder it leaves.
std::optional<platform::FileStamp> StampIn(platform::Directory* folder, const std::string& name) {
  return folder != nullptr ? folder->Stamp(name) : std::nullopt;
}

// A file the Trash took, with the stamp it had as it went: the way back gives only that file.
// One whose stamp could not be read gets an empty one, which no file matches, so that no
// unknown file ever comes out of the Trash in its place.
platform::TrashedFile Stamped(platform::TrashedFile trashed,
                              const std::optional<platform::FileStamp>& stamp) {
  if (!trashed.stamp) {
    trashed.stamp = stamp.value_or(platform::FileStamp{});
  }
  return trashed;
}

// The side whose list was read from `folder`, if any.
std::optional<MapSide> SideListing(Library& library, const std::string& folder) {
  for (const MapSide side : {GameSide, BackupSide}) {
    if (library.Side(side).handle && library.Side(side).directory == folder) {
      return side;
    }
  }
  return std::nullopt;
}

// The maps of one folder coming back: those whose key no entry of the folder has taken
// meanwhile, whole; the others stay in the Trash. Rows go to the side that lists the folder.
void RestoreInto(Library& library, const std::string& folder,
                 const std::vector<const TrashedMap*>& maps, std::vector<TrashedMap>& left,
                 std::vector<std::string>& problems) {
  const std::optional<MapSide> side = SideListing(library, folder);
  std::unique_ptr<platform::Directory> opened;
  platform::Directory* directory = nullptr;
  if (side) {
    directory = library.Side(*side).handle.get();
  } else {
    opened = library.system.OpenDirectory(folder);
    directory = opened.get();
  }
  const std::string where = side ? FolderName(*side) : folder;

  // The first entry of each wanted key the folder holds now: a map comes back only onto a key
  // that nothing has taken, so that no file of another ever joins it.
  std::unordered_map<MapKey, std::string> taken;
  bool listed = directory != nullptr;
  if (directory != nullptr) {
    std::unordered_set<MapKey> wanted;
    for (const TrashedMap* map : maps) {
      wanted.insert(map->key);
    }
    directory->Rewind();
    std::string name;
    while (directory->Next(name)) {
      if (auto key = KeyOfEntry(name); key && wanted.contains(*key)) {
        taken.try_emplace(*key, name);
      }
    }
    listed = !directory->ListingFailed();
  }
  if (!listed) {
    for (const TrashedMap* map : maps) {
      left.push_back(*map);
      problems.push_back(NameOfMap(NamesOf(map->files)) + " stays in the Trash: " + where +
                         " cannot be read.");
    }
    return;
  }

  JournalRecord record{JournalOperation::kRestore, {}, folder, {}};
  std::unordered_set<MapKey> journaled;
  for (const TrashedMap* map : maps) {
    if (!taken.contains(map->key) && PlaceNotTold(*map) == nullptr &&
        journaled.insert(map->key).second) {
      record.maps.push_back(NamesOf(map->files));
      std::vector<platform::TrashedFile> places;
      std::vector<std::optional<platform::FileStamp>> stamps;
      for (const TrashedMapFile& file : map->files) {
        places.push_back(file.trashed);
        // The identity the file had as it went, where it was kept; else as it is now.
        stamps.push_back(file.trashed.stamp ? file.trashed.stamp
                                            : platform::StampAt(library.system, file.trashed.path));
      }
      record.trashed.push_back(std::move(places));
      record.stamps.push_back(std::move(stamps));
    }
  }
  const std::unique_ptr<Journal> journal =
      record.maps.empty() ? nullptr
                          : Journal::Begin(library.system, record, library.journalFinisher);

  std::vector<MapKey> keys;
  std::vector<std::string> names;
  std::vector<std::string> descriptors;
  for (const TrashedMap* map : maps) {
    const std::vector<std::string> files = NamesOf(map->files);
    if (const auto clash = taken.find(map->key); clash != taken.end()) {
      left.push_back(*map);
      problems.push_back(NameOfMap(files) + " stays in the Trash: " + clash->second + " is in " +
                         where + " now.");
      continue;
    }
    // Nothing of such a map is moved: it stays whole in the Trash.
    if (const TrashedMapFile* untold = PlaceNotTold(*map)) {
      left.push_back(*map);
      problems.push_back(NameOfMap(files) + " stays in the Trash: " + untold->name + ": " +
                         std::string(platform::kTrashPlaceNotTold) + ".");
      continue;
    }
    NoteTrashFolders(journal.get(), map->files);
    MapRestoring outcome = RestoreMapFiles(library.system, folder, map->files);
    NoteTrashFolders(journal.get(), outcome.inTrash);
    if (!outcome.whole) {
      std::string line = NameOfMap(files) + " stays in the Trash: " +
                         Refusal(outcome.refused, outcome.reason, "could not come back") + ".";
      if (!outcome.stranded.empty()) {
        line += " Back in " + where + " and not in the Trash again:";
        for (const std::string& name : outcome.stranded) {
          line += " " + name;
        }
        line += ".";
      }
      problems.push_back(std::move(line));
      left.push_back({map->key, map->levelName, map->folder, std::move(outcome.inTrash)});
      continue;
    }
    // A second map of the same key in this batch would join this one's files.
    taken.emplace(map->key, files.front());
    keys.push_back(map->key);
    names.push_back(map->levelName);
    descriptors.push_back(DescriptorAmong(files));
  }
  if (!side || keys.empty()) {
    return;
  }
  // A row the list still shows for a key (the folder changed behind it) stands for the map now.
  const std::vector<MapKey>& listedKeys = library.Side(*side).keys;
  const std::unordered_set<MapKey> shown(listedKeys.begin(), listedKeys.end());
  std::vector<MapKey> newKeys;
  std::vector<std::string> newNames;
  std::vector<std::string> newFiles;
  for (std::size_t map = 0; map < keys.size(); ++map) {
    if (!shown.contains(keys[map])) {
      newKeys.push_back(std::move(keys[map]));
      newNames.push_back(std::move(names[map]));
      newFiles.push_back(std::move(descriptors[map]));
    }
  }
  AppendRows(library, *side, newKeys, newNames, newFiles);
  SortSide(library, *side, library.Side(*side).keys.size());
}

}  // namespace

MapTrashing TrashMapFiles(platform::System& system, const std::string& folder,
                          const std::vector<std::string>& names,
                          const std::vector<std::optional<platform::FileStamp>>* stamps) {
  // The descriptor last: a map that stays, with part of it gone and not given back, keeps its
  // descriptor and so its row, as a delete leaves it.
  std::vector<const std::string*> order;
  for (const bool descriptors : {false, true}) {
    for (const std::string& name : names) {
      if (HasDescriptorExtension(name) == descriptors) {
        order.push_back(&name);
      }
    }
  }
  MapTrashing outcome;
  const bool stamped = stamps != nullptr && stamps->size() == names.size();
  const std::unique_ptr<platform::Directory> source =
      stamped ? nullptr : system.OpenDirectory(folder);
  for (const std::string* name : order) {
    const std::optional<platform::FileStamp> stamp =
        stamped ? (*stamps)[static_cast<std::size_t>(name - names.data())]
                : StampIn(source.get(), *name);
    std::optional<platform::TrashedFile> trashed =
        system.MoveToTrash(platform::JoinPath(folder, *name));
    if (trashed) {
      outcome.inTrash.push_back({*name, Stamped(std::move(*trashed), stamp)});
      continue;
    }
    outcome.refused = *name;
    outcome.reason = system.LastError();
    std::vector<TrashedMapFile> stuck;
    for (auto back = outcome.inTrash.rbegin(); back != outcome.inTrash.rend(); ++back) {
      if (!system.RestoreFromTrash(back->trashed, platform::JoinPath(folder, back->name))) {
        stuck.push_back(std::move(*back));
      }
    }
    outcome.inTrash = std::move(stuck);
    return outcome;
  }
  outcome.whole = true;
  return outcome;
}

MapRestoring RestoreMapFiles(platform::System& system, const std::string& folder,
                             const std::vector<TrashedMapFile>& files) {
  MapRestoring outcome;
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (system.RestoreFromTrash(files[file].trashed,
                                platform::JoinPath(folder, files[file].name))) {
      continue;
    }
    outcome.refused = files[file].name;
    outcome.reason = system.LastError();
    outcome.inTrash.assign(files.begin() + static_cast<std::ptrdiff_t>(file), files.end());
    // Those that came back go again, the last first, so that the map is whole in the Trash.
    const std::unique_ptr<platform::Directory> source =
        file > 0 ? system.OpenDirectory(folder) : nullptr;
    for (std::size_t back = file; back-- > 0;) {
      const std::optional<platform::FileStamp> stamp = StampIn(source.get(), files[back].name);
      if (auto trashed = system.MoveToTrash(platform::JoinPath(folder, files[back].name))) {
        outcome.inTrash.push_back({files[back].name, Stamped(std::move(*trashed), stamp)});
      } else {
        outcome.stranded.push_back(files[back].name);
      }
    }
    return outcome;
  }
  outcome.whole = true;
  return outcome;
}

std::vector<TrashedMap> TrashMaps(Library& library) {
  const auto selection = SelectionOfOneSide(library);
  if (!selection) {
    return {};
  }
  std::vector<TrashedMap> trashed = TrashMapRows(library, selection->first, selection->second);
  RecordTrash(library, selection->first, trashed);
  return trashed;
}

std::vector<TrashedMap> TrashMapRows(Library& library, MapSide side,
                                     const std::vector<std::size_t>& selected) {
  SideCatalogue& catalogue = library.Side(side);
  if (!catalogue.handle) {
    return {};
  }
  OwnFolderWork ownWork(library);
  BeginBusy(library);

  EntryGroups groups = GroupEntries(*catalogue.handle, catalogue.keys, selected);
  // One look at each file: what the journal, and the way back from the Trash, know it by.
  EntryStamps stamps = StampEntries(*catalogue.handle, groups);
  const std::unique_ptr<Journal> journal =
      BeginJournal(library, JournalOperation::kTrash, catalogue.directory, {}, groups, stamps);
  std::vector<TrashedMap> trashed;
  std::vector<std::size_t> handled;
  handled.reserve(selected.size());
  // The maps that stay: their rows stay, still selected.
  std::vector<MapKey> kept;
  std::vector<std::string> problems;
  const auto report = [&] {
    Report(library,
           Maps(problems.size()) + " could not be moved to the Trash and stay" +
               (problems.size() == 1 ? "s" : "") + " in " + FolderName(side) + ":",
           problems);
  };

  for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
    const MapKey& key = catalogue.keys[*row];
    if (side == GameSide && HasStockMarker(key)) {
      TakeRows(library, side, handled, nullptr, nullptr);
      report();
      StopWith(library, std::nullopt, ErrorCode::kStockLevel);
      return trashed;
    }
    std::vector<std::string>& entries = groups[key];
    if (entries.empty()) {
      TakeRows(library, side, handled, nullptr, nullptr);
      report();
      StopWith(library, std::nullopt, ErrorCode::kMapGone);
      return trashed;
    }
    MapTrashing outcome = TrashMapFiles(library.system, catalogue.directory, entries, &stamps[key]);
    NoteTrashFolders(journal.get(), outcome.inTrash);
    if (outcome.whole) {
      trashed.push_back(
          {key, catalogue.names[*row], catalogue.directory, std::move(outcome.inTrash)});
      entries.clear();  // gone: a second row of the same key finds nothing
      handled.push_back(*row);
      continue;
    }
    kept.push_back(key);
    const std::string refusal = Refusal(outcome.refused, outcome.reason, "was not taken");
    problems.push_back(outcome.inTrash.empty()
                           ? NameOfMap(entries) + " stays whole (" + refusal + ")."
                           : NameOfMap(entries) + " stays in part (" + refusal +
                                 "); the files that went could not come back and are in the "
                                 "Trash as " +
                                 PlacesOf(outcome.inTrash) + ".");
  }

  TakeRows(library, side, handled, nullptr, nullptr);
  SortSide(library, side, catalogue.keys.size());
  MarkRowsOf(library, side, kept);
  UpdateMapCounts(library);
  EndBusy(library);
  report();
  return trashed;
}

std::vector<TrashedMap> RestoreTrashedMaps(Library& library, const std::vector<TrashedMap>& maps) {
  std::vector<TrashedMap> left;
  if (maps.empty()) {
    return left;
  }
  OwnFolderWork ownWork(library);
  BeginBusy(library);
  // Folder by folder, in the order the maps name them.
  std::vector<std::string> folders;
  for (const TrashedMap& map : maps) {
    if (std::find(folders.begin(), folders.end(), map.folder) == folders.end()) {
      folders.push_back(map.folder);
    }
  }
  std::vector<std::string> problems;
  for (const std::string& folder : folders) {
    std::vector<const TrashedMap*> ofFolder;
    for (const TrashedMap& map : maps) {
      if (map.folder == folder) {
        ofFolder.push_back(&map);
      }
    }
    RestoreInto(library, folder, ofFolder, left, problems);
  }
  UpdateMapCounts(library);
  EndBusy(library);
  Report(library, Maps(problems.size()) + " could not come back from the Trash:", problems);
  return left;
}

}  // namespace vexim
