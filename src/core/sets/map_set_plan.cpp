// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sets/map_set_plan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/catalogue/key_sieve.h"
#include "core/catalogue/listed_files.h"
#include "core/catalogue/refresh.h"
#include "core/encoding.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/operations/version_shelf.h"
#include "core/text.h"

namespace vexim {

namespace {

// One map on disk, looked at for what it holds.
struct Looked {
  MapSide side = GameSide;
  std::size_t row = 0;
  MapKey key;
  std::vector<ListedFile> listed;
  std::vector<StepFile> files;  // the listed files with their stamps; empty stamp: unreadable
  std::vector<std::optional<Sha256Digest>> digests;
  // Of the set's map compared with, the file each of `files` stands for.
  std::vector<const MapSet::File*> counterparts;
  bool sizesMatch = false;
  bool hashed = false;  // every digest is known
};

// Hashes the files of maps whose digests the cache does not know, in the order the file system
// keeps them, which costs a disk the fewest seeks; counts the bytes for the progress.
class Hashing {
 public:
  Hashing(Library& library, const HashProgress& progress)
      : library_(library), progress_(progress), buffer_(kHashReadPiece) {}

  // False when the progress callback stopped it.
  bool Hash(const std::vector<Looked*>& maps) {
    struct Job {
      Looked* map;
      std::size_t file;
      std::uint64_t fileId;
    };
    std::vector<Job> jobs;
    for (Looked* map : maps) {
      map->digests.resize(map->files.size());
      for (std::size_t i = 0; i < map->files.size(); ++i) {
        map->digests[i] = library_.hashes.Find(library_.system, map->files[i].stamp);
        if (!map->digests[i]) {
          jobs.push_back({map, i, map->listed[i].fileId});
          total_ += map->files[i].stamp.size;
        }
      }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
      return a.map->side != b.map->side ? a.map->side < b.map->side : a.fileId < b.fileId;
    });
    for (const Job& job : jobs) {
      platform::Directory& folder = *library_.Side(job.map->side).handle;
      const StepFile& file = job.map->files[job.file];
      bool stopped = false;
      const std::int64_t readFrom = library_.system.FileTimeNow();
      job.map->digests[job.file] =
          HashFile(folder, file.name, file.stamp, buffer_, done_, total_, progress_, stopped);
      if (stopped) {
        return false;
      }
      if (const auto& digest = job.map->digests[job.file]) {
        library_.hashes.Add(file.stamp, *digest, readFrom);
      }
    }
    for (Looked* map : maps) {
      map->hashed = std::all_of(map->digests.begin(), map->digests.end(),
                                [](const auto& digest) { return digest.has_value(); });
    }
    return true;
  }

 private:
  Library& library_;
  const HashProgress& progress_;
  std::vector<char> buffer_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

// Reads the stamps of a map's listed files.
void Stamp(Library& library, Looked& map) {
  platform::Directory& folder = *library.Side(map.side).handle;
  map.files.clear();
  for (const ListedFile& file : map.listed) {
    map.files.push_back({file.name, folder.Stamp(file.name).value_or(platform::FileStamp{}), {}});
  }
}

// Whether the map has the set's map's files, by name (a to z in either case) and size; pairs
// each file with its counterpart where it does.
bool SameNamesAndSizes(Looked& map, const MapSet::Map& wanted) {
  if (map.files.size() != wanted.files.size()) {
    return false;
  }
  std::unordered_map<std::string, const MapSet::File*> byName;
  for (const MapSet::File& file : wanted.files) {
    std::string folded = file.name;
    byName.emplace(UpperCaseInPlace(folded), &file);
  }
  map.counterparts.assign(map.files.size(), nullptr);
  platform::FileStamp none;
  for (std::size_t i = 0; i < map.files.size(); ++i) {
    std::string folded = map.files[i].name;
    const auto found = byName.find(UpperCaseInPlace(folded));
    // Two files of one name but for letter case both find the same counterpart: one is left over.
    if (found == byName.end() || found->second == nullptr || map.files[i].stamp == none ||
        map.files[i].stamp.size != found->second->size) {
      return false;
    }
    map.counterparts[i] = found->second;
    found->second = nullptr;
  }
  return true;
}

bool SameContent(const Looked& map) {
  if (!map.sizesMatch || !map.hashed) {
    return false;
  }
  for (std::size_t i = 0; i < map.files.size(); ++i) {
    const std::string_view digest(reinterpret_cast<const char*>(map.digests[i]->data()),
                                  map.digests[i]->size());
    if (Hex(digest) != map.counterparts[i]->sha256) {
      return false;
    }
  }
  return true;
}

SetPlanMap Planned(Library& library, const Looked& map) {
  return {map.key, library.Side(map.side).names[map.row], map.side, false, {}};
}

// The set's maps that neither folder holds, looked for on the versions shelf: a shelved map of
// the same files, by name, size and SHA-256, comes in from there. Those found leave `missing`.
// False where the progress callback stopped it.
bool FindOnShelf(Library& library, const MapSet& set, MapSetPlan& plan,
                 const std::unordered_set<MapKey>& matchedInGame, const HashProgress& progress) {
  if (plan.missing.empty()) {
    return true;
  }
  const std::string shelf = VersionShelfPath(library.system);
  std::vector<ShelvedMap> shelved = ListShelf(library.system, shelf);
  std::unordered_map<MapKey, const MapSet::Map*> wanted;
  for (const MapSet::Map& map : set.maps) {
    wanted.emplace(KeyOfSetMap(map), &map);
  }
  std::unordered_set<MapKey> found;
  std::vector<char> buffer(kHashReadPiece);
  std::uint64_t done = 0;
  for (const SetPlanMap& missing : plan.missing) {
    // The set's very map in the game folder needs nothing from the shelf.
    if (found.contains(missing.key) || matchedInGame.contains(missing.key)) {
      continue;
    }
    const MapSet::Map& setMap = *wanted.at(missing.key);
    for (const ShelvedMap& candidate : shelved) {
      if (candidate.key != missing.key || candidate.files.size() != setMap.files.size()) {
        continue;
      }
      const std::string folderPath = platform::JoinPath(shelf, candidate.folder);
      auto folder = library.system.OpenDirectory(folderPath);
      if (!folder) {
        continue;
      }
      std::unordered_map<std::string, const MapSet::File*> byName;
      for (const MapSet::File& file : setMap.files) {
        std::string folded = file.name;
        byName.emplace(UpperCaseInPlace(folded), &file);
      }
      bool same = true;
      for (const ShelvedFile& file : candidate.files) {
        std::string folded = file.name;
        const auto counterpart = byName.find(UpperCaseInPlace(folded));
        if (counterpart == byName.end() || counterpart->second == nullptr ||
            counterpart->second->size != file.size) {
          same = false;
          break;
        }
        std::optional<Sha256Digest> digest = library.hashes.Find(library.system, file.stamp);
        if (!digest) {
          const std::int64_t readFrom = library.system.FileTimeNow();
          bool stopped = false;
          digest = HashFile(*folder, file.name, file.stamp, buffer, done, done + file.size,
                            progress, stopped);
          if (stopped) {
            return false;
          }
          if (digest) {
            library.hashes.Add(file.stamp, *digest, readFrom);
          }
        }
        const std::string_view bytes =
            digest ? std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size())
                   : std::string_view();
        if (!digest || Hex(bytes) != counterpart->second->sha256) {
          same = false;
          break;
        }
        counterpart->second = nullptr;
      }
      if (!same) {
        continue;
      }
      SetPlanMap planned = missing;
      if (!candidate.levelName.empty()) {
        planned.name = candidate.levelName;
      }
      for (const ShelvedFile& file : candidate.files) {
        planned.files.push_back({file.name, file.stamp, {}});
      }
      planned.shelfFolder = folderPath;
      plan.fromShelf.push_back(std::move(planned));
      found.insert(missing.key);
      break;
    }
  }
  std::erase_if(plan.missing, [&](const SetPlanMap& map) { return found.contains(map.key); });
  // A map of the game folder that cannot go into the backup folder makes way onto the shelf.
  const auto stays =
      std::stable_partition(plan.blocked.begin(), plan.blocked.end(),
                            [&](const SetPlanMap& map) { return !found.contains(map.key); });
  plan.shelvedOut.assign(std::make_move_iterator(stays),
                         std::make_move_iterator(plan.blocked.end()));
  plan.blocked.erase(stays, plan.blocked.end());
  return true;
}

// Which of the wanted keys the side lists: one pass over its rows, with no index of them all.
template <typename Wanted>
std::unordered_set<MapKey> ListedAmong(const SideCatalogue& side, const Wanted& wanted) {
  std::unordered_set<MapKey> listed;
  if (!wanted.empty()) {
    const KeySieve sieve(wanted);
    for (const MapKey& key : side.keys) {
      if (sieve.MayHold(key) && wanted.contains(key)) {
        listed.insert(key);
      }
    }
  }
  return listed;
}

}  // namespace

MapSetPlan PlanMapSet(Library& library, const MapSet& set, const HashProgress& progress) {
  MapSetPlan plan;
  plan.setName = set.name;
  plan.mapLimit = MapLimit(library.settings.stockLevelsListed);
  SideCatalogue& game = library.Side(GameSide);
  SideCatalogue& backup = library.Side(BackupSide);
  for (const MapSide side : {GameSide, BackupSide}) {
    if (!library.Side(side).handle) {
      plan.error = "Cannot read " + FolderName(side) + ".";
      return plan;
    }
  }
  std::unordered_map<MapKey, std::size_t> setKeys;
  for (std::size_t i = 0; i < set.maps.size(); ++i) {
    setKeys.emplace(KeyOfSetMap(set.maps[i]), i);
  }
  plan.backupMark = backup.handle->EntriesMark();
  std::optional<ListedMapFiles> groups[2] = {MapFilesOf(game, setKeys),
                                             MapFilesOf(backup, setKeys)};
  for (const MapSide side : {GameSide, BackupSide}) {
    if (!groups[static_cast<int>(side)]) {
      plan.error = "Cannot read " + FolderName(side) + ".";
      return plan;
    }
  }
  std::unordered_set<MapKey> gameKeys;
  for (const MapKey& key : game.keys) {
    if (!HasStockMarker(key)) {
      gameKeys.insert(key);
    }
  }
  const auto gameRows = ListedAmong(game, setKeys);
  const auto backupRows = ListedAmong(backup, gameKeys);

  // The maps the set names, in either folder, by their key; compared by name and size first.
  std::unordered_map<MapKey, Looked> looked[2];
  const KeySieve inSet(setKeys);
  for (const MapSide side : {GameSide, BackupSide}) {
    const SideCatalogue& catalogue = library.Side(side);
    for (std::size_t row = 0; row < catalogue.keys.size(); ++row) {
      const MapKey& key = catalogue.keys[row];
      if (!inSet.MayHold(key)) {
        continue;
      }
      const auto wanted = setKeys.find(key);
      if (wanted == setKeys.end() || HasStockMarker(key)) {
        continue;
      }
      Looked map{side, row,   key,  std::move((*groups[static_cast<int>(side)])[key]), {}, {},
                 {},   false, false};
      Stamp(library, map);
      map.sizesMatch = SameNamesAndSizes(map, set.maps[wanted->second]);
      looked[static_cast<int>(side)].emplace(key, std::move(map));
    }
  }
  std::unordered_map<MapKey, Looked>& lookedInGame = looked[0];
  std::unordered_map<MapKey, Looked>& lookedInBackup = looked[1];

  // The game folder's maps first; a backup folder's map only where the game folder's is not the
  // set's, and then only when it can be.
  Hashing hashing(library, progress);
  std::vector<Looked*> first;
  for (auto& [key, map] : lookedInGame) {
    if (map.sizesMatch) {
      first.push_back(&map);
    }
  }
  const auto gameMaySuit = [&](const MapKey& key) {
    const auto inGame = lookedInGame.find(key);
    return inGame != lookedInGame.end() && inGame->second.sizesMatch;
  };
  for (auto& [key, map] : lookedInBackup) {
    if (map.sizesMatch && !gameMaySuit(key)) {
      first.push_back(&map);
    }
  }
  bool finished = hashing.Hash(first);
  if (finished) {
    std::vector<Looked*> second;
    for (auto& [key, map] : lookedInBackup) {
      if (map.sizesMatch && gameMaySuit(key) && !SameContent(lookedInGame.at(key))) {
        second.push_back(&map);
      }
    }
    finished = hashing.Hash(second);
  }
  library.hashes.Save(library.system);
  if (!finished) {
    plan.cancelled = true;
    return plan;
  }

  std::unordered_set<MapKey> matchedInGame;
  for (const auto& [key, map] : lookedInGame) {
    if (SameContent(map)) {
      matchedInGame.insert(key);
    }
  }
  // The game folder's maps, in the order it lists them.
  for (std::size_t row = 0; row < game.keys.size(); ++row) {
    const MapKey& key = game.keys[row];
    if (HasStockMarker(key)) {
      continue;
    }
    SetPlanMap planned{key, game.names[row], GameSide, false, {}};
    const bool inSet = setKeys.contains(key);
    if (inSet && matchedInGame.contains(key)) {
      plan.staying.push_back(std::move(planned));
      continue;
    }
    if (inSet) {
      plan.otherContent.push_back(planned);
    }
    if (backupRows.contains(key)) {
      const auto inBackup = lookedInBackup.find(key);
      planned.rightVersionMissing =
          inSet && (inBackup == lookedInBackup.end() || !SameContent(inBackup->second));
      plan.blocked.push_back(std::move(planned));
    } else {
      planned.rightVersionMissing = inSet;
      plan.goingOut.push_back(std::move(planned));
    }
  }
  // The set's maps, in the set's order.
  for (const MapSet::Map& wanted : set.maps) {
    const MapKey key = KeyOfSetMap(wanted);
    if (matchedInGame.contains(key)) {
      continue;
    }
    const auto inBackup = lookedInBackup.find(key);
    if (inBackup != lookedInBackup.end() && SameContent(inBackup->second)) {
      // Where the game folder holds a map of that name, which cannot go out, the set's stays.
      if (!gameRows.contains(key)) {
        SetPlanMap planned = Planned(library, inBackup->second);
        planned.files = inBackup->second.files;
        plan.comingIn.push_back(std::move(planned));
      }
      continue;
    }
    if (inBackup != lookedInBackup.end() &&
        (!inBackup->second.sizesMatch || inBackup->second.hashed)) {
      plan.otherContent.push_back(Planned(library, inBackup->second));
    }
    plan.missing.push_back({key, wanted.name, GameSide, false, {}});
  }
  const bool shelfLooked = FindOnShelf(library, set, plan, matchedInGame, progress);
  library.hashes.Save(library.system);
  if (!shelfLooked) {
    plan.cancelled = true;
    return plan;
  }
  plan.gameMapsAfter = game.keys.size() - plan.goingOut.size() - plan.shelvedOut.size() +
                       plan.comingIn.size() + plan.fromShelf.size();
  return plan;
}

MapSetApplied ApplyMapSet(Library& library, const MapSetPlan& plan) {
  MapSetApplied applied;
  SideCatalogue& game = library.Side(GameSide);
  SideCatalogue& backup = library.Side(BackupSide);
  if (!plan.Ready() || !game.handle || !backup.handle) {
    return applied;
  }
  // Marked before anything else is looked at: when no entry of the backup folder has come or
  // gone since the plan listed it, the files the plan found are each map's files, and the move
  // need not list 50,000 maps again. The maps going out add theirs, but of other names.
  const bool listedStill =
      plan.backupMark.has_value() && backup.handle->EntriesMark() == plan.backupMark;
  std::unordered_set<MapKey> comingIn;
  std::unordered_set<MapKey> moving;
  for (const SetPlanMap& map : plan.comingIn) {
    comingIn.insert(map.key);
    moving.insert(map.key);
  }
  for (const SetPlanMap& map : plan.goingOut) {
    moving.insert(map.key);
  }
  const auto gameRows = ListedAmong(game, comingIn);
  const auto backupRows = ListedAmong(backup, moving);
  // A map coming in must still be the one the plan compared, and its name still free here. What
  // each file is now is what the move then journals it as.
  std::unordered_set<MapKey> arriving;
  EntryGroups arrivingFiles;
  EntryStamps arrivingStamps;
  for (const SetPlanMap& map : plan.comingIn) {
    bool same = backupRows.contains(map.key) && !gameRows.contains(map.key);
    std::vector<std::optional<platform::FileStamp>> stamps;
    for (std::size_t i = 0; same && i < map.files.size(); ++i) {
      stamps.push_back(backup.handle->Stamp(map.files[i].name));
      same = stamps.back() && Untouched(map.files[i].stamp, *stamps.back());
    }
    if (same) {
      arriving.insert(map.key);
      std::vector<std::string>& files = arrivingFiles[map.key];
      for (const StepFile& file : map.files) {
        files.push_back(file.name);
      }
      arrivingStamps.emplace(map.key, std::move(stamps));
    } else {
      applied.changedSincePlan.push_back(map.key);
    }
  }
  std::unordered_set<MapKey> leaving;
  for (const SetPlanMap& map : plan.goingOut) {
    if (!backupRows.contains(map.key) && !HasStockMarker(map.key)) {
      leaving.insert(map.key);
    }
  }

  MovedMaps wentOut;
  MovedMaps cameIn;
  if (listedStill) {
    // One journal for the maps going both ways, written once before the first rename: a second
    // journal's syncs would wait on the disk behind the first one's.
    const std::vector<std::size_t> outRows = RowsOfKeys(game.keys, leaving);
    EntryGroups outFiles = GroupEntries(*game.handle, game.keys, outRows);
    EntryStamps outStamps = StampEntries(*game.handle, outFiles);
    const std::unique_ptr<Journal> journal =
        BeginSwitchJournal(library, game.directory, library.ListedDirectory(BackupSide), outFiles,
                           outStamps, arrivingFiles, arrivingStamps);
    wentOut = MoveListedMapRows(library, GameSide, outRows, std::move(outFiles),
                                std::move(outStamps), journal != nullptr);
    if (!wentOut.stopped) {
      cameIn = MoveListedMapRows(library, BackupSide, RowsOfKeys(backup.keys, arriving),
                                 std::move(arrivingFiles), std::move(arrivingStamps),
                                 journal != nullptr);
    }
  } else {
    wentOut = MoveMapRows(library, GameSide, RowsOfKeys(game.keys, leaving));
    if (!wentOut.stopped) {
      cameIn = MoveMapRows(library, BackupSide, RowsOfKeys(backup.keys, arriving));
    }
  }
  // Then the set's maps kept on the versions shelf, each only where its name is free here now.
  std::vector<ParkedVersion> fromShelf;
  std::string shelfProblems;
  if (!wentOut.stopped && !cameIn.stopped) {
    // The maps of their names that cannot go into the backup folder make way first.
    for (const SetPlanMap& map : plan.shelvedOut) {
      const auto& keys = game.keys;
      const auto row = std::find(keys.begin(), keys.end(), map.key);
      std::string error = "it is no longer listed in the game folder";
      std::optional<ParkedVersion> shelved;
      if (row != keys.end()) {
        shelved =
            ShelveMapRow(library, GameSide, static_cast<std::size_t>(row - keys.begin()), error);
      }
      if (shelved) {
        fromShelf.push_back(std::move(*shelved));
      } else {
        shelfProblems += (shelfProblems.empty() ? "" : "\n") + map.name + ": " + error;
      }
    }
    for (const SetPlanMap& map : plan.fromShelf) {
      const auto inGame = ListedAmong(game, std::unordered_set<MapKey>{map.key});
      if (!inGame.empty()) {
        const bool madeWay = std::any_of(plan.shelvedOut.begin(), plan.shelvedOut.end(),
                                         [&](const SetPlanMap& out) { return out.key == map.key; });
        if (!madeWay) {
          applied.changedSincePlan.push_back(map.key);
        }
        continue;
      }
      ParkedVersion parked;
      parked.map = {map.key, map.files, map.name};
      parked.side = GameSide;
      parked.onShelf = true;
      parked.folder = map.shelfFolder;
      parked.cameFromShelf = true;
      std::string error;
      if (auto came = UnshelveMap(library, parked, error)) {
        parked.map = std::move(*came);
        applied.cameIn.push_back(map.key);
        applied.cameFromShelf.push_back(map.key);
        fromShelf.push_back(std::move(parked));
      } else {
        shelfProblems +=
            (shelfProblems.empty() ? "" : "\n") + map.files.front().name + ": " + error;
      }
    }
  }
  RecordMapSet(library, plan.setName, wentOut, cameIn, std::move(fromShelf));
  for (const auto& [key, files] : wentOut.maps) {
    applied.wentOut.push_back(key);
  }
  for (const auto& [key, files] : cameIn.maps) {
    applied.cameIn.push_back(key);
  }
  applied.stopped = wentOut.stopped || cameIn.stopped;
  if (!shelfProblems.empty()) {
    RaiseError(library, ErrorOwner::kMainWindow, ErrorCode::kCannotMove,
               "Not every map came from the versions shelf:\n" + shelfProblems);
    applied.stopped = true;
  }
  return applied;
}

ListedMapKeys::ListedMapKeys(Library& library) {
  for (const MapSide side : {GameSide, BackupSide}) {
    std::unordered_set<MapKey>& keys = side == GameSide ? game_ : backup_;
    for (const MapKey& key : library.Side(side).keys) {
      if (!HasStockMarker(key)) {
        keys.insert(key);
      }
    }
  }
}

SetMapsListed ListedMapKeys::Count(const MapSet& set) const {
  SetMapsListed listed;
  for (const MapSet::Map& map : set.maps) {
    const MapKey key = KeyOfSetMap(map);
    if (game_.contains(key)) {
      ++listed.inGame;
    } else if (backup_.contains(key)) {
      ++listed.parked;
    }
  }
  return listed;
}

namespace {

std::variant<MapSet, std::string> MapSetOf(Library& library, MapSide side, const std::string& name,
                                           const std::unordered_set<MapKey>* only,
                                           const HashProgress& progress) {
  using Result = std::variant<MapSet, std::string>;
  SideCatalogue& game = library.Side(side);
  const std::string cannot =
      side == GameSide ? "Cannot read the game folder." : "Cannot read the backup folder.";
  if (!game.handle) {
    return Result(std::in_place_index<1>, cannot);
  }
  std::unordered_set<MapKey> keys;
  for (const MapKey& key : game.keys) {
    if (!HasStockMarker(key) && (only == nullptr || only->contains(key))) {
      keys.insert(key);
    }
  }
  std::optional<ListedMapFiles> groups = MapFilesOf(game, keys);
  if (!groups) {
    return Result(std::in_place_index<1>, cannot);
  }
  std::vector<Looked> maps;
  maps.reserve(keys.size());
  for (std::size_t row = 0; row < game.keys.size(); ++row) {
    const MapKey& key = game.keys[row];
    if (!keys.contains(key)) {
      continue;
    }
    Looked map{side, row, key, std::move((*groups)[key]), {}, {}, {}, true, false};
    std::sort(map.listed.begin(), map.listed.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    Stamp(library, map);
    for (const StepFile& file : map.files) {
      if (file.stamp == platform::FileStamp{}) {
        return Result(std::in_place_index<1>, file.name + " cannot be read.");
      }
    }
    maps.push_back(std::move(map));
  }
  std::vector<Looked*> all;
  for (Looked& map : maps) {
    all.push_back(&map);
  }
  Hashing hashing(library, progress);
  const bool finished = hashing.Hash(all);
  library.hashes.Save(library.system);
  if (!finished) {
    return Result(std::in_place_index<1>, "Stopped before every file was read.");
  }
  MapSet set;
  set.name = name;
  for (const Looked& map : maps) {
    MapSet::Map entry;
    entry.name = game.names[map.row];
    for (std::size_t i = 0; i < map.files.size(); ++i) {
      if (!map.digests[i]) {
        return Result(std::in_place_index<1>, map.files[i].name + " cannot be read.");
      }
      const std::string_view digest(reinterpret_cast<const char*>(map.digests[i]->data()),
                                    map.digests[i]->size());
      entry.files.push_back({map.files[i].name, map.files[i].stamp.size, Hex(digest)});
      // A set's map with an empty name would read as a gap in every list of the set; the file
      // that should have named it tells the player which map it is.
      if (entry.name.empty() && HasDescriptorExtension(map.files[i].name)) {
        entry.name = map.files[i].name;
      }
    }
    set.maps.push_back(std::move(entry));
  }
  return Result(std::in_place_index<0>, std::move(set));
}

}  // namespace

std::variant<MapSet, std::string> MapSetOfGameFolder(Library& library, const std::string& name,
                                                     const HashProgress& progress) {
  return MapSetOf(library, GameSide, name, nullptr, progress);
}

std::variant<MapSet, std::string> MapSetOfMaps(Library& library, MapSide side,
                                               const std::unordered_set<MapKey>& only,
                                               const HashProgress& progress) {
  return MapSetOf(library, side, {}, &only, progress);
}

}  // namespace vexim
