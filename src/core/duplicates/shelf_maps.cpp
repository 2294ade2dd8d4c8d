// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/duplicates/shelf_maps.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/text.h"

namespace vexim {

namespace {

// Compares each map on the versions shelf with the map of its key in the game and backup folders,
// and takes a shelf map back into one of them. The comparison goes from cheap to dear: the key,
// the number of files, names and sizes, then SHA-256 through the library's hash cache. One read
// buffer serves the whole listing, and a stop raised while hashing travels up through `stopped`
// until the listing is given up. Taking back is separate: TakeBackSide picks a folder, then
// TakeBackFromShelf moves the files and records one history step.
struct NamedFile {
  std::string name;
  platform::FileStamp stamp;
};

// Works on a copy, so the caller keeps the real spelling for opening the file, while `a.map` and
// `A.MAP` meet under one lookup key.
std::string Folded(std::string name) {
  return UpperCaseInPlace(name);
}

// The SHA-256 of a file, from the hash cache or read now; nothing where it cannot be read, or
// where `progress` stopped it (then `stopped` is set).
std::optional<Sha256Digest> DigestOf(Library& library, platform::Directory& folder,
                                     const std::string& name, const platform::FileStamp& stamp,
                                     std::vector<char>& buffer, const HashProgress& progress,
                                     bool& stopped) {
  if (auto digest = library.hashes.Find(library.system, stamp)) {
    return digest;
  }
  // The clock is read before the file, so the time handed to the cache is no later than the first
  // byte read.
  const std::int64_t readFrom = library.system.FileTimeNow();
  std::uint64_t done = 0;
  auto digest = HashFile(folder, name, stamp, buffer, done, stamp.size, progress, stopped);
  // A read that failed or was stopped gives no digest, and so leaves nothing in the cache.
  if (digest) {
    library.hashes.Add(stamp, *digest, readFrom);
  }
  return digest;
}

// Whether the side's map of the shelf map's key holds the same files as it; nothing where the
// side lists no map of that key.
std::optional<bool> SameAs(Library& library, MapSide side, const ShelfMap& map,
                           platform::Directory& shelfFolder, std::vector<char>& buffer,
                           const HashProgress& progress, bool& stopped) {
  SideCatalogue& catalogue = library.Side(side);
  const auto row = std::find(catalogue.keys.begin(), catalogue.keys.end(), map.map.key);
  if (!catalogue.handle || row == catalogue.keys.end()) {
    return std::nullopt;
  }
  EntryGroups groups = GroupEntries(*catalogue.handle, catalogue.keys,
                                    {static_cast<std::size_t>(row - catalogue.keys.begin())});
  const std::vector<std::string>& names = groups[map.map.key];
  // Equal counts let the loops below go through the shelf's files alone: where names differ by
  // more than case, three shelf names found among three folder names leave no extra file in the
  // folder.
  if (names.size() != map.map.files.size()) {
    return false;
  }
  std::unordered_map<std::string, NamedFile> inFolder;
  for (const std::string& name : names) {
    const auto stamp = catalogue.handle->Stamp(name);
    // False, not nothing: a map of the key is listed here, but without a stamp it cannot be shown
    // to be the same.
    if (!stamp) {
      return false;
    }
    inFolder.emplace(Folded(name), NamedFile{name, *stamp});
  }
  // Sizes first, for all files: a map of other sizes is read no further.
  for (const ShelvedFile& file : map.map.files) {
    const auto counterpart = inFolder.find(Folded(file.name));
    if (counterpart == inFolder.end() || counterpart->second.stamp.size != file.size) {
      return false;
    }
  }
  for (const ShelvedFile& file : map.map.files) {
    const NamedFile& counterpart = inFolder.at(Folded(file.name));
    const auto onShelf =
        DigestOf(library, shelfFolder, file.name, file.stamp, buffer, progress, stopped);
    // A stop also comes back as false, so the caller must look at `stopped` before it believes the
    // answer.
    if (stopped || !onShelf) {
      return false;
    }
    const auto there = DigestOf(library, *catalogue.handle, counterpart.name, counterpart.stamp,
                                buffer, progress, stopped);
    if (stopped || !there || *there != *onShelf) {
      return false;
    }
  }
  return true;
}

}  // namespace

ShelfListing ListShelfMaps(Library& library, const HashProgress& progress) {
  ShelfListing listing;
  const std::string shelf = VersionShelfPath(library.system);
  std::vector<char> buffer(kHashReadPiece);
  for (ShelvedMap& shelved : ListShelf(library.system, shelf)) {
    ShelfMap map;
    // The path is built before `shelved` is moved from on the next line.
    map.folder = platform::JoinPath(shelf, shelved.folder);
    map.map = std::move(shelved);
    const std::unique_ptr<platform::Directory> folder = library.system.OpenDirectory(map.folder);
    for (const MapSide side : {GameSide, BackupSide}) {
      bool stopped = false;
      // A shelf folder that cannot be opened gives no answer, and the map is then listed with both
      // `sameIn` and `otherIn` empty.
      const std::optional<bool> same =
          folder ? SameAs(library, side, map, *folder, buffer, progress, stopped) : std::nullopt;
      // Tested before `same`: the false of a stopped comparison would otherwise put this side into
      // `otherIn`.
      if (stopped) {
        listing.cancelled = true;
        listing.maps.clear();
        return listing;
      }
      if (same) {
        (*same ? map.sameIn : map.otherIn).push_back(side);
      }
    }
    listing.maps.push_back(std::move(map));
  }
  return listing;
}

std::optional<MapSide> TakeBackSide(Library& library, const ShelfMap& map, std::string& why) {
  for (const MapSide side : {BackupSide, GameSide}) {
    SideCatalogue& catalogue = library.Side(side);
    // A side without a directory handle cannot be checked for taken names, so it is never chosen.
    if (!catalogue.handle) {
      continue;
    }
    const bool listed = std::find(catalogue.keys.begin(), catalogue.keys.end(), map.map.key) !=
                        catalogue.keys.end();
    // Either test alone rules the side out: a map of the key may be listed there under other file
    // names, and a file may hold one of the names without the key being listed.
    const bool taken =
        listed || std::any_of(map.map.files.begin(), map.map.files.end(), [&](const auto& file) {
          return catalogue.handle->Contains(file.name);
        });
    if (!taken) {
      return side;
    }
  }
  why = "Its names are taken in both folders by other maps: move or park one of them first.";
  return std::nullopt;
}

bool TakeBackFromShelf(Library& library, const ShelfMap& map, MapSide side, std::string& error) {
  const std::vector<MapKey>& keys = library.Side(side).keys;
  // The key is looked for again here, as the side may have gained such a map since TakeBackSide
  // chose it.
  if (std::find(keys.begin(), keys.end(), map.map.key) != keys.end()) {
    error = "Another map of its name is in " + FolderName(side) + " now.";
    return false;
  }
  ParkedVersion parked;
  parked.map.key = map.map.key;
  parked.map.levelName = map.map.levelName;
  for (const ShelvedFile& file : map.map.files) {
    parked.map.files.push_back({file.name, file.stamp, {}});
  }
  parked.side = side;
  parked.onShelf = true;
  parked.folder = map.folder;
  parked.cameFromShelf = true;
  std::optional<StepMap> came = UnshelveMap(library, parked, error);
  // Returning here keeps a failed move out of the history, as the step is only built further down.
  if (!came) {
    return false;
  }
  // The step must hold the map as UnshelveMap gave it back, not the shelf's stamps filled in
  // above.
  parked.map = std::move(*came);
  Step step;
  step.kind = StepKind::kShelf;
  step.from = side;
  step.fromFolder = library.Side(side).directory;
  step.parked.push_back(std::move(parked));
  std::vector<Step> parts;
  parts.push_back(std::move(step));
  RecordParts(library, std::move(parts));
  return true;
}

}  // namespace vexim
