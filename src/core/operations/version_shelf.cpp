// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/version_shelf.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/catalogue/refresh.h"
#include "core/operations/library.h"
#include "core/operations/operation_steps.h"

namespace vexim {

namespace {

// How many folders of one map's name the shelf tries before it gives up: far more versions of
// one map than anyone keeps.
constexpr int kFolderAttempts = 1000;

// Moves whole maps between a map folder and folders of their own on the shelf, and lists what is
// there. PutOnShelf and TakeFromShelf first settle that both ends are on one file system and can
// be opened, then hand over to Move, which begins the journal record before MoveAll checks the
// names and renames them. ShelveMapRow and UnshelveMap wrap these two for the library: files go
// first, and rows and counts change only once the move succeeded. The stamps read after one move
// are what a later move back is checked against.
std::string BaseName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Moves `names` from `from` into `to`, all or none; gives nothing when they moved, else why not.
// Looks first: each name must be in `from` (as the file `stamps` names, where given) and free in
// `to`.
std::optional<std::string> MoveAll(platform::Directory& from, platform::Directory& to,
                                   const std::vector<std::string>& names,
                                   const std::vector<platform::FileStamp>* stamps,
                                   const std::string& toWords) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto stamp = from.Stamp(names[i]);
    if (!stamp) {
      return names[i] + " is no longer there.";
    }
    // A stamp list shorter than `names` counts as a changed file, so no name goes unchecked once
    // stamps are given.
    if (stamps != nullptr && (i >= stamps->size() || !(*stamp == (*stamps)[i]))) {
      return names[i] + " was changed or replaced.";
    }
    if (to.Contains(names[i])) {
      return names[i] + " is already in " + toWords + ".";
    }
  }
  // A pass of its own: a refusal for the last name above must find the first one still unmoved.
  for (std::size_t moved = 0; moved < names.size(); ++moved) {
    if (!from.MoveEntryTo(names[moved], to)) {
      // Read before the renames back, which could replace the system's last error with their own.
      const std::string system = from.LastError();
      std::string reason = "Cannot move " + names[moved] + " into " + toWords;
      reason += system.empty() ? "." : ": " + system + ".";
      // With three names and the third failing, `moved` is 2: names 1 and 0 are renamed back, and
      // the third, which never left `from`, is not touched.
      while (moved > 0) {
        --moved;
        to.MoveEntryTo(names[moved], from);
      }
      return reason;
    }
  }
  return std::nullopt;
}

// Gives one entry for each name, in the order of `names`. A name that is not in the folder keeps
// its place with a default stamp, which Optional turns into nothing.
std::vector<StepFile> StampsIn(platform::Directory& folder, const std::vector<std::string>& names) {
  std::vector<StepFile> files;
  for (const std::string& name : names) {
    files.push_back({name, folder.Stamp(name).value_or(platform::FileStamp{}), {}});
  }
  return files;
}

std::vector<std::optional<platform::FileStamp>> Optional(const std::vector<StepFile>& files) {
  std::vector<std::optional<platform::FileStamp>> stamps;
  for (const StepFile& file : files) {
    stamps.push_back(file.stamp == platform::FileStamp{}
                         ? std::nullopt
                         : std::optional<platform::FileStamp>(file.stamp));
  }
  return stamps;
}

// `error` must not be empty: ok() tests nothing else, so an empty one would pass for a move that
// was done.
ShelfMove Refused(std::string error) {
  ShelfMove move;
  move.error = std::move(error);
  return move;
}

// The move itself, journaled: `from` and `to` are open, and the names checked by MoveAll.
ShelfMove Move(platform::System& system, JournalFinisher& finisher, const std::string& fromPath,
               platform::Directory& from, const std::string& toPath, platform::Directory& to,
               const std::vector<std::string>& names,
               const std::vector<platform::FileStamp>* stamps, const std::string& toWords) {
  JournalRecord record;
  record.operation = JournalOperation::kMove;
  record.from = fromPath;
  record.to = toPath;
  record.maps.push_back(names);
  // Taken from `from` before any rename, so the record holds the files as they were. A missing
  // name is recorded without a stamp, and MoveAll then refuses it.
  record.stamps.push_back(Optional(StampsIn(from, names)));
  // Begun before the first rename and held until this function returns, so it spans the renames
  // and any putting back.
  const std::unique_ptr<Journal> journal = Journal::Begin(system, record, finisher);
  if (auto stopped = MoveAll(from, to, names, stamps, toWords)) {
    return Refused(std::move(*stopped));
  }
  ShelfMove move;
  move.files = StampsIn(to, names);
  return move;
}

}  // namespace

// With the sets in data/sets the shelf is data/versions. The empty path passes through: ListShelf
// then gives no maps and PutOnShelf refuses.
std::string VersionShelfPath(platform::System& system) {
  const std::string sets = system.SetsDirectory();
  if (sets.empty()) {
    return {};
  }
  return platform::JoinPath(platform::ParentOf(sets), std::string(kVersionShelfFolder));
}

std::vector<ShelvedMap> ListShelf(platform::System& system, const std::string& shelf) {
  std::vector<ShelvedMap> maps;
  auto directory = shelf.empty() ? nullptr : system.OpenDirectory(shelf);
  if (!directory) {
    return maps;
  }
  // Gathered and sorted before any is opened, so the result does not depend on the order in which
  // the system lists folders.
  std::vector<std::string> folders;
  std::string name;
  while (directory->Next(name)) {
    if (name != "." && name != "..") {
      folders.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& folderName : folders) {
    auto folder = system.OpenDirectory(platform::JoinPath(shelf, folderName));
    if (!folder) {
      continue;
    }
    ShelvedMap map;
    map.folder = folderName;
    bool oneMap = true;
    std::string descriptor;
    while (folder->Next(name)) {
      if (name == "." || name == "..") {
        continue;
      }
      const auto key = KeyOfEntry(name);
      const auto stamp = folder->Stamp(name);
      // The first file sets the map's key and each later one must match it; there is no key to
      // compare with while `map.files` is empty. One entry without a key or a stamp leaves out the
      // whole folder.
      if (!key || !stamp || (!map.files.empty() && *key != map.key)) {
        oneMap = false;
        break;
      }
      map.key = *key;
      map.files.push_back({name, stamp->size, stamp->modified, *stamp});
      if (HasDescriptorExtension(name)) {
        descriptor = name;
      }
    }
    // Next also ends the loop when the listing breaks off, and a map with only some of its files
    // must not be shown as whole.
    if (!oneMap || descriptor.empty() || folder->ListingFailed()) {
      continue;
    }
    // A descriptor that cannot be opened or gives no name still leaves the map in the list, with
    // an empty level name.
    if (auto file = folder->OpenFile(descriptor)) {
      map.levelName = ReadLevelName(*file).value_or(std::string());
    }
    std::sort(map.files.begin(), map.files.end(),
              [](const ShelvedFile& a, const ShelvedFile& b) { return a.name < b.name; });
    maps.push_back(std::move(map));
  }
  return maps;
}

ShelfMove PutOnShelf(platform::System& system, JournalFinisher& finisher, const std::string& shelf,
                     const std::string& from, const std::vector<std::string>& names,
                     const std::vector<platform::FileStamp>* stamps) {
  if (shelf.empty()) {
    return Refused("There is no data folder to keep the versions shelf in.");
  }
  if (names.empty()) {
    return Refused("The map has no files.");
  }
  // A rename cannot cross file systems, and a copy is not a move: the map stays where it is.
  if (!system.SameFileSystem(from, shelf)) {
    return Refused("The versions shelf (" + shelf + ") is on another drive than " + from +
                   ", so the map cannot be moved onto it.");
  }
  auto source = system.OpenDirectory(from);
  if (!source) {
    return Refused("Cannot open " + from + ".");
  }
  // Made only after the checks above, so that a refusal there leaves no new shelf folder behind.
  if (!platform::MakeDirectories(system, shelf)) {
    const std::string reason = system.LastError();
    return Refused("Cannot make the versions shelf " + shelf +
                   (reason.empty() ? "." : ": " + reason + "."));
  }
  // The first name stands in where none has a descriptor's extension; where several have it, the
  // last one names the folder.
  std::string descriptor = names.front();
  for (const std::string& name : names) {
    if (HasDescriptorExtension(name)) {
      descriptor = name;
    }
  }
  const std::string base = BaseName(descriptor);
  std::string folder;
  // The lowest free number wins: with castle~1 taken, castle~2 is made, and once castle~1 is gone
  // its number is used again, even while castle~2 stays.
  for (int attempt = 1; attempt <= kFolderAttempts && folder.empty(); ++attempt) {
    std::string path = platform::JoinPath(shelf, base + "~" + std::to_string(attempt));
    if (system.Status(path)) {
      continue;
    }
    // A failure with the path now present means something else made it since the look above, so
    // the next number is tried. With the path still absent the failure is real, and more numbers
    // would not help.
    if (system.MakeDirectory(path)) {
      folder = std::move(path);
    } else if (!system.Status(path)) {
      const std::string reason = system.LastError();
      return Refused("Cannot make a folder on the versions shelf " + shelf +
                     (reason.empty() ? "." : ": " + reason + "."));
    }
  }
  if (folder.empty()) {
    return Refused("The versions shelf holds too many versions of " + descriptor + ".");
  }
  // The new folder's own entry is synced before files are renamed into it, so a crash should not
  // lose the folder they went to.
  system.SyncDirectory(shelf);
  auto target = system.OpenDirectory(folder);
  ShelfMove move = target ? Move(system, finisher, from, *source, folder, *target, names, stamps,
                                 "the versions shelf")
                          : Refused("Cannot open " + folder + ".");
  if (!move.ok()) {
    // Closed first, since some systems will not remove a directory that is still open.
    target.reset();
    system.RemoveEmptyDirectory(folder);  // made for this map, and left empty
    return move;
  }
  move.folder = std::move(folder);
  return move;
}

ShelfMove TakeFromShelf(platform::System& system, JournalFinisher& finisher,
                        const std::string& folder, const std::string& to,
                        const std::vector<std::string>& names,
                        const std::vector<platform::FileStamp>* stamps) {
  if (!system.SameFileSystem(folder, to)) {
    return Refused("The versions shelf is on another drive than " + to +
                   ", so the map cannot be moved from it.");
  }
  auto source = system.OpenDirectory(folder);
  auto target = system.OpenDirectory(to);
  if (!source || !target) {
    // Names the folder that failed to open; where both did, the one on the shelf.
    return Refused("Cannot open " + (source ? to : folder) + ".");
  }
  ShelfMove move = Move(system, finisher, folder, *source, to, *target, names, stamps, to);
  if (!move.ok()) {
    return move;
  }
  move.folder = folder;
  // The map's folder goes once it holds nothing: a file put there meanwhile keeps it.
  source.reset();
  // The result is not looked at: the map has already moved whole, and a folder that stays does not
  // make that a failure.
  system.RemoveEmptyDirectory(folder);
  return move;
}

std::optional<ParkedVersion> ShelveMapRow(Library& library, MapSide side, std::size_t row,
                                          std::string& error) {
  SideCatalogue& catalogue = library.Side(side);
  if (!catalogue.handle || row >= catalogue.keys.size()) {
    error = "Cannot read " + FolderName(side) + ".";
    return std::nullopt;
  }
  // Key and level name are copied now, because TakeRows below takes the row away and `row` no
  // longer stands for this map.
  const MapKey key = catalogue.keys[row];
  const std::string levelName = catalogue.names[row];
  EntryGroups groups = GroupEntries(*catalogue.handle, catalogue.keys, {row});
  // A key with no group gets an empty one here, which the next check reports as a map that is
  // gone.
  std::vector<std::string>& names = groups[key];
  if (names.empty()) {
    error = "The map is no longer in " + FolderName(side) + ".";
    return std::nullopt;
  }
  OwnFolderWork ownWork(library);
  // No stamps are passed, so the files are taken as they are found now, by name only.
  ShelfMove move = PutOnShelf(library.system, library.journalFinisher,
                              VersionShelfPath(library.system), catalogue.directory, names);
  if (!move.ok()) {
    error = std::move(move.error);
    return std::nullopt;
  }
  TakeRows(library, side, {row}, nullptr, nullptr);
  UpdateMapCounts(library);
  ParkedVersion parked;
  // These files carry the stamps read on the shelf; UnshelveMap demands the same ones before it
  // brings the map back.
  parked.map = {key, std::move(move.files), levelName};
  parked.side = side;
  parked.onShelf = true;
  parked.folder = std::move(move.folder);
  return parked;
}

std::optional<StepMap> UnshelveMap(Library& library, const ParkedVersion& parked,
                                   std::string& error) {
  SideCatalogue& catalogue = library.Side(parked.side);
  if (!catalogue.handle) {
    error = "Cannot read " + FolderName(parked.side) + ".";
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::vector<platform::FileStamp> stamps;
  // Both lists are filled in step, because MoveAll pairs a name with its stamp by index.
  for (const StepFile& file : parked.map.files) {
    names.push_back(file.name);
    stamps.push_back(file.stamp);
  }
  OwnFolderWork ownWork(library);
  ShelfMove move = TakeFromShelf(library.system, library.journalFinisher, parked.folder,
                                 catalogue.directory, names, &stamps);
  if (!move.ok()) {
    error = std::move(move.error);
    return std::nullopt;
  }
  AppendRows(library, parked.side, {parked.map.key}, {parked.map.levelName},
             {DescriptorAmong(names)});
  SortSide(library, parked.side, catalogue.keys.size());
  UpdateMapCounts(library);
  // The stamps returned are those read in the map folder after the move, not the parked ones.
  return StepMap{parked.map.key, std::move(move.files), parked.map.levelName};
}

}  // namespace vexim
