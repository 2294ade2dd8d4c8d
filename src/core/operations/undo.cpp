// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/undo.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/operations/trash.h"
#include "core/operations/version_shelf.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// At most this many of the changes found are named; the rest are counted.
constexpr std::size_t kNamedChanges = 5;

// One reason why a step cannot be taken back or done again now.
struct Change {
  std::string text;
  // It never passes: a file of the step gone or replaced, its folders no longer the ones listed.
  // Others may pass, and the step with them: a name taken that may be freed, a folder that
  // cannot be read for now.
  bool forGood = false;
};

// Adds the reasons of one more check to those found so far.
void Append(std::vector<Change>& changes, std::vector<Change> more) {
  changes.insert(changes.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
}

// A map's files as they are now on `side`, read through the folder its list was read from.
StepMap Stamped(Library& library, MapSide side, const MapKey& key,
                const std::vector<std::string>& names) {
  if (platform::Directory* folder = library.Side(side).handle.get()) {
    return StampedMap(*folder, key, names);
  }
  StepMap map{key, {}, {}};
  for (const std::string& name : names) {
    map.files.push_back({name, {}, {}});
  }
  return map;
}

// Why the step's maps cannot leave side `here`, where the step left them, for the other side
// (or, without `thereFolder`, for the Trash) now; nothing when they can. Every file must still
// be in `here` as the step left it, the map may have gained no file, and no name may be taken
// on the other side.
std::vector<Change> Changes(Library& library, const Step& step, MapSide here,
                            const std::string& hereFolder, const std::string* thereFolder) {
  const MapSide there = OtherSide(here);
  SideCatalogue& side = library.Side(here);
  if (!side.handle || side.directory != hereFolder ||
      (thereFolder != nullptr && library.Side(there).directory != *thereFolder)) {
    return {{"The map folders are no longer the ones it was done in.", true}};
  }
  std::unique_ptr<platform::Directory> target;
  if (thereFolder != nullptr && !(target = library.system.OpenDirectory(*thereFolder))) {
    return {{"Cannot open " + FolderName(there) + ".", false}};
  }
  auto present = FilesNow(side, step);
  if (!present) {
    return {{"Cannot read " + FolderName(here) + ".", false}};
  }
  const std::unordered_set<MapKey> listed(side.keys.begin(), side.keys.end());

  std::vector<Change> changes;
  for (const StepMap& map : step.maps) {
    const std::vector<std::string>& now = (*present)[map.key];
    std::unordered_set<std::string> expected;
    for (const StepFile& file : map.files) {
      expected.insert(file.name);
      if (std::find(now.begin(), now.end(), file.name) == now.end()) {
        changes.push_back({file.name + " is no longer in " + FolderName(here) + ".", true});
        continue;
      }
      const auto stamp = side.handle->Stamp(file.name);
      if (stamp && *stamp != file.stamp) {
        changes.push_back({file.name + " was changed or replaced.", true});
      } else if (!stamp) {
        // A plain file whose stamp cannot be read now may be readable later; anything else
        // under its name is another's.
        const auto status = library.system.Status(platform::JoinPath(hereFolder, file.name));
        const bool readable = status && status->isRegular;
        changes.push_back(
            {file.name + (readable ? " cannot be read." : " was changed or replaced."), !readable});
      }
      if (target && target->Contains(file.name)) {
        changes.push_back({file.name + " is in " + FolderName(there) + " now.", false});
      }
    }
    for (const std::string& extra : now) {
      if (!expected.contains(extra)) {
        changes.push_back({extra + " was added to the map.", false});
      }
    }
    if (!now.empty() && !listed.contains(map.key)) {
      changes.push_back({map.files.front().name + " is not in the list; refresh it first.", false});
    }
  }
  return changes;
}

// Why the step's maps cannot come back from the Trash into side `here` now: each file must
// still be where the Trash keeps it, the very file that went there (the Trash may have been
// emptied and another program's file of the same name put at the same place since), and the
// folder may hold no file of the map's name. A file whose place the Trash did not tell cannot be
// looked for: the way back says why it stays.
// `leaving`, where given, names files of the folder that go before the maps come back.
std::vector<Change> TrashChanges(Library& library, const Step& step, MapSide here,
                                 const std::unordered_set<std::string>* leaving = nullptr) {
  SideCatalogue& side = library.Side(here);
  if (!side.handle || side.directory != step.fromFolder) {
    return {{"The map folders are no longer the ones it was done in.", true}};
  }
  auto present = FilesNow(side, step);
  if (!present) {
    return {{"Cannot read " + FolderName(here) + ".", false}};
  }
  // The Trash's folders, each opened once for the whole step.
  std::unordered_map<std::string, std::unique_ptr<platform::Directory>> trashFolders;
  std::vector<Change> changes;
  for (const StepMap& map : step.maps) {
    for (const StepFile& file : map.files) {
      if (file.trashed.path.empty()) {
        continue;
      }
      const auto status = library.system.Status(file.trashed.path);
      if (!status || !status->isRegular) {
        changes.push_back({file.name + " is no longer in the Trash.", true});
        continue;
      }
      const std::string folder = platform::ParentOf(file.trashed.path);
      auto opened = trashFolders.find(folder);
      if (opened == trashFolders.end()) {
        opened = trashFolders.emplace(folder, library.system.OpenDirectory(folder)).first;
      }
      const std::optional<platform::FileStamp> stamp =
          opened->second ? opened->second->Stamp(file.trashed.path.substr(folder.size() + 1))
                         : std::nullopt;
      if (!stamp) {
        changes.push_back({file.name + " cannot be read in the Trash.", false});
      } else if (*stamp != file.stamp) {
        changes.push_back(
            {file.name + " in the Trash is no longer the one that went there.", true});
      }
    }
    for (const std::string& name : (*present)[map.key]) {
      if (leaving == nullptr || !leaving->contains(name)) {
        changes.push_back({name + " is in " + FolderName(here) + " now.", false});
      }
    }
  }
  return changes;
}

// Tells the user why the step cannot be taken back (`undoing`) or done again now, those reasons
// that never pass first. Gives whether one of them never passes: then the step can never be
// taken, says so, and leaves the history, so that the one behind it can be reached.
bool Refuse(Library& library, const Step& step, bool undoing, std::vector<Change> changes) {
  std::stable_partition(changes.begin(), changes.end(),
                        [](const Change& change) { return change.forGood; });
  const bool forGood = !changes.empty() && changes.front().forGood;
  std::string text = std::string("Cannot ") + (undoing ? "undo the " : "redo the ") +
                     StepName(step) + ": nothing was moved.";
  for (std::size_t i = 0; i < changes.size() && i < kNamedChanges; ++i) {
    text += "\n" + changes[i].text;
  }
  if (changes.size() > kNamedChanges) {
    text += "\nAnd " + std::to_string(changes.size() - kNamedChanges) + " more.";
  }
  if (forGood) {
    text += undoing ? "\nIt can never be undone now and is dropped; Ctrl+Z goes on to the step "
                      "before it."
                    : "\nIt can never be redone now and is dropped; Ctrl+Shift+Z goes on to the "
                      "step after it.";
  }
  library.userInterface.ShowUndoRefused(text);
  return forGood;
}

// The rows of a side that list the step's maps, ascending.
std::vector<std::size_t> RowsOf(Library& library, MapSide side, const Step& step) {
  std::unordered_set<MapKey> wanted;
  for (const StepMap& map : step.maps) {
    wanted.insert(map.key);
  }
  const std::vector<MapKey>& keys = library.Side(side).keys;
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    if (wanted.contains(keys[row])) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Splits the step in two: gives the maps whose keys are in `went`, and leaves the rest in it.
Step TakeMaps(Step& step, const std::unordered_set<MapKey>& went) {
  Step part = step;
  part.maps.clear();
  std::vector<StepMap> stayed;
  for (StepMap& map : step.maps) {
    (went.contains(map.key) ? part.maps : stayed).push_back(std::move(map));
  }
  step.maps = std::move(stayed);
  return part;
}

// Takes the step's maps across from side `here` to the other. Gives the part of the step that
// went, as it now stands on the other side, and leaves in `step` the part that stayed.
Step Carry(Library& library, Step& step, MapSide here) {
  const MovedMaps moved = MoveMapRows(library, here, RowsOf(library, here, step));
  Step went = step;
  went.maps.clear();
  std::unordered_set<MapKey> gone;
  for (std::size_t index = 0; index < moved.maps.size(); ++index) {
    went.maps.push_back(StampedAsMoved(moved, index));
    gone.insert(moved.maps[index].first);
  }
  std::erase_if(step.maps, [&](const StepMap& map) { return gone.contains(map.key); });
  return went;
}

// Notes that a file of the step is in the Trash at `place`: the stamp it went with is the one
// it must still have when it comes back.
void InTrash(StepFile& file, const platform::TrashedFile& place) {
  file.trashed = place;
  file.stamp = place.stamp.value_or(platform::FileStamp{});
}

// Sends the step's maps from side `step.from` to the Trash; gives the part that went, each
// file with its place in the Trash, and leaves the rest in `step`.
Step SendToTrash(Library& library, Step& step) {
  const std::vector<TrashedMap> trashed =
      TrashMapRows(library, step.from, RowsOf(library, step.from, step));
  std::unordered_map<MapKey, const TrashedMap*> byKey;
  for (const TrashedMap& map : trashed) {
    byKey.emplace(map.key, &map);
  }
  std::unordered_set<MapKey> went;
  for (const auto& [key, map] : byKey) {
    went.insert(key);
  }
  Step part = TakeMaps(step, went);
  for (StepMap& map : part.maps) {
    for (StepFile& file : map.files) {
      for (const TrashedMapFile& inTrash : byKey.at(map.key)->files) {
        if (inTrash.name == file.name) {
          InTrash(file, inTrash.trashed);
        }
      }
    }
  }
  return part;
}

// Brings the step's maps back from the Trash into side `step.from`; gives the part that came
// back, stamped where it is now, and leaves the rest in `step`, where the Trash keeps it now. A
// map the Trash told no place for can never come back this way (the message says to restore it
// by hand): it leaves the step.
Step BringBack(Library& library, Step& step) {
  std::vector<TrashedMap> maps;
  for (const StepMap& map : step.maps) {
    TrashedMap trashed{map.key, map.levelName, step.fromFolder, {}};
    for (const StepFile& file : map.files) {
      platform::TrashedFile place = file.trashed;
      place.stamp = file.stamp;  // only the file that went comes back
      trashed.files.push_back({file.name, std::move(place)});
    }
    maps.push_back(std::move(trashed));
  }
  const std::vector<TrashedMap> left = RestoreTrashedMaps(library, maps);
  std::unordered_set<MapKey> stayed;
  for (const TrashedMap& map : left) {
    stayed.insert(map.key);
  }
  std::unordered_set<MapKey> came;
  for (const StepMap& map : step.maps) {
    if (!stayed.contains(map.key)) {
      came.insert(map.key);
    }
  }
  Step part = TakeMaps(step, came);
  for (StepMap& map : part.maps) {
    std::vector<std::string> names;
    for (const StepFile& file : map.files) {
      names.push_back(file.name);
    }
    StepMap stamped = Stamped(library, step.from, map.key, names);
    stamped.levelName = map.levelName;
    map = std::move(stamped);
  }
  for (StepMap& map : step.maps) {
    for (const TrashedMap& now : left) {
      if (now.key != map.key) {
        continue;
      }
      for (StepFile& file : map.files) {
        for (const TrashedMapFile& inTrash : now.files) {
          if (inTrash.name == file.name) {
            InTrash(file, inTrash.trashed);
          }
        }
      }
    }
  }
  std::erase_if(step.maps, [](const StepMap& map) {
    return std::any_of(map.files.begin(), map.files.end(),
                       [](const StepFile& file) { return file.trashed.path.empty(); });
  });
  return part;
}

// Why a move's maps cannot leave side `here` for the other side now.
std::vector<Change> MoveChanges(Library& library, const Step& move, MapSide here) {
  const bool atFrom = here == move.from;
  return Changes(library, move, here, atFrom ? move.fromFolder : move.toFolder,
                 atFrom ? &move.toFolder : &move.fromFolder);
}

// A switch to a map set as its two moves: the maps that went out of the game folder, and those
// that came in.
Step OutPart(const Step& step) {
  Step part;
  part.from = GameSide;
  part.fromFolder = step.fromFolder;
  part.toFolder = step.toFolder;
  part.maps = step.maps;
  return part;
}

Step InPart(const Step& step) {
  Step part;
  part.from = BackupSide;
  part.fromFolder = step.toFolder;
  part.toFolder = step.fromFolder;
  part.maps = step.cameIn;
  return part;
}

Step Joined(const Step& like, Step& out, Step& in) {
  Step step = like;
  step.maps = std::move(out.maps);
  step.cameIn = std::move(in.maps);
  return step;
}

// What became of a step that was to be taken back or done again.
enum class Retaken { kCarried, kKept, kDropped };

// Takes a switch back (`undo`) or does it again, only where both of its moves can go: first the
// maps now in the game folder leave it, so that no name the others need is taken there, then the
// others follow.
// `shelf`, where given, is told what became of it just before the step goes back into the
// history, and gives the shelf's maps of the part that it keeps: the part carried, or the whole
// step kept.
Retaken RetakeMapSet(Library& library, Step step, bool undo,
                     const std::function<std::vector<ParkedVersion>(Retaken)>& shelf = {}) {
  Step out = OutPart(step);
  Step in = InPart(step);
  const auto here = [undo](const Step& part) { return undo ? OtherSide(part.from) : part.from; };
  Step& first = undo ? in : out;
  Step& second = undo ? out : in;
  std::vector<Change> changes = MoveChanges(library, first, here(first));
  Append(changes, MoveChanges(library, second, here(second)));
  if (!changes.empty()) {
    const bool forGood = Refuse(library, step, undo, std::move(changes));
    if (shelf) {
      step.parked = shelf(forGood ? Retaken::kDropped : Retaken::kKept);
    }
    if (!forGood) {
      undo ? library.history.PushDone(std::move(step))
           : library.history.PushUndone(std::move(step));
    }
    TellUndoable(library);
    return forGood ? Retaken::kDropped : Retaken::kKept;
  }
  Step firstWent = Carry(library, first, here(first));
  Step secondWent = second;
  secondWent.maps.clear();
  if (first.maps.empty()) {  // the second only once the first went whole
    secondWent = Carry(library, second, here(second));
  }
  Step went = undo ? Joined(step, secondWent, firstWent) : Joined(step, firstWent, secondWent);
  Step stayed = Joined(step, out, in);
  stayed.parked.clear();
  if (shelf) {
    went.parked = shelf(Retaken::kCarried);
  }
  if (undo) {
    library.history.PushUndone(std::move(went));
    library.history.PushDone(std::move(stayed));
  } else {
    library.history.PushDone(std::move(went));
    library.history.PushUndone(std::move(stayed));
  }
  TellUndoable(library);
  return Retaken::kCarried;
}

// A switch that took some of the set's maps from the versions shelf: taken back, those go onto
// the shelf again before the rest of the switch is taken back; done again, they come from the
// shelf once the rest is done. Where the rest cannot go, they go back where they were.
void RetakeMapSetWithShelf(Library& library, Step step, bool undo) {
  History& history = library.history;
  SideCatalogue& game = library.Side(GameSide);
  std::vector<Change> changes;
  for (const ParkedVersion& parked : step.parked) {
    // Where the map is now: in the game folder, or on the shelf.
    if (undo == parked.cameFromShelf) {
      Step like;
      like.maps = {parked.map};
      Append(changes, Changes(library, like, GameSide, game.directory, nullptr));
      continue;
    }
    auto shelf = library.system.OpenDirectory(parked.folder);
    for (const StepFile& file : parked.map.files) {
      const auto stamp = shelf ? shelf->Stamp(file.name) : std::nullopt;
      if (!stamp || !(*stamp == file.stamp)) {
        changes.push_back(
            {file.name + " is no longer on the versions shelf as it went there.", true});
      }
    }
  }
  if (!changes.empty()) {
    if (!Refuse(library, step, undo, std::move(changes))) {
      undo ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
    }
    TellUndoable(library);
    return;
  }
  std::vector<ParkedVersion> parked = std::move(step.parked);
  step.parked.clear();
  std::string problems;
  // Moves the maps of `maps` onto the shelf (`onto`) or off it; gives them where they are then.
  const auto move = [&](std::vector<ParkedVersion> maps, bool onto) {
    std::vector<ParkedVersion> now;
    for (ParkedVersion& version : maps) {
      std::string error;
      if (onto) {
        const auto row = std::find(game.keys.begin(), game.keys.end(), version.map.key);
        std::optional<ParkedVersion> shelved;
        if (row != game.keys.end()) {
          shelved = ShelveMapRow(library, GameSide,
                                 static_cast<std::size_t>(row - game.keys.begin()), error);
        }
        if (shelved) {
          shelved->cameFromShelf = version.cameFromShelf;
          shelved->map.levelName = version.map.levelName;
          now.push_back(std::move(*shelved));
          continue;
        }
      } else if (auto came = UnshelveMap(library, version, error)) {
        version.map = std::move(*came);
        now.push_back(std::move(version));
        continue;
      }
      problems += "\n" + version.map.files.front().name + ": " + error;
    }
    return now;
  };
  // The set's maps that came from the shelf, and the maps that went onto it to make way.
  std::vector<ParkedVersion> cameFrom;
  std::vector<ParkedVersion> wentOnto;
  for (ParkedVersion& version : parked) {
    (version.cameFromShelf ? cameFrom : wentOnto).push_back(std::move(version));
  }
  const auto joined = [](std::vector<ParkedVersion> first, std::vector<ParkedVersion> second) {
    first.insert(first.end(), std::make_move_iterator(second.begin()),
                 std::make_move_iterator(second.end()));
    return first;
  };
  if (undo) {
    std::vector<ParkedVersion> shelved = move(std::move(cameFrom), true);
    std::vector<ParkedVersion> back = move(std::move(wentOnto), false);
    RetakeMapSet(library, std::move(step), true, [&](Retaken retaken) {
      if (retaken == Retaken::kCarried) {
        return joined(std::move(shelved), std::move(back));
      }
      std::vector<ParkedVersion> out = move(std::move(back), true);
      return joined(move(std::move(shelved), false), std::move(out));
    });
  } else {
    RetakeMapSet(library, std::move(step), false, [&](Retaken retaken) {
      if (retaken != Retaken::kCarried) {
        return joined(std::move(cameFrom), std::move(wentOnto));
      }
      std::vector<ParkedVersion> out = move(std::move(wentOnto), true);
      return joined(move(std::move(cameFrom), false), std::move(out));
    });
  }
  if (!problems.empty()) {
    library.userInterface.ShowUndoRefused("Not every map moved on the versions shelf:" + problems);
  }
  TellUndoable(library);
}

// Where a step's maps are when it has been done (`done`) or taken back.
enum class Place { kFrom, kTo, kTrash };

Place PlaceOf(const Step& step, bool done) {
  switch (step.kind) {
    case StepKind::kMove:
      return done ? Place::kTo : Place::kFrom;
    case StepKind::kTrash:
      return done ? Place::kTrash : Place::kFrom;
    case StepKind::kInstall:
      return done ? Place::kFrom : Place::kTrash;
    case StepKind::kMapSet:
    case StepKind::kNotes:
    case StepKind::kShelf:
    case StepKind::kParts:
      // both ways at once: RetakeMapSet; no files: TurnLastStep; the shelf: ShelfChanges and
      // TurnShelf; parts: RetakeParts
      break;
  }
  return Place::kFrom;
}

// Why the maps of a shelf step cannot go from where they are, on the versions shelf or in their
// side's folder, to where they were (`undoing`) or back again now. On the shelf, each file must
// still be the one that went there, and its name free in the side's folder; in the folder, the
// map must be as the step left it there.
std::vector<Change> ShelfChanges(Library& library, const Step& step, bool undoing) {
  std::vector<Change> changes;
  for (const ParkedVersion& parked : step.parked) {
    SideCatalogue& side = library.Side(parked.side);
    if (!side.handle || side.directory != step.fromFolder) {
      return {{"The map folders are no longer the ones it was done in.", true}};
    }
    if (undoing == parked.cameFromShelf) {
      Step like;
      like.maps = {parked.map};
      Append(changes, Changes(library, like, parked.side, step.fromFolder, nullptr));
      continue;
    }
    const std::unique_ptr<platform::Directory> shelf = library.system.OpenDirectory(parked.folder);
    for (const StepFile& file : parked.map.files) {
      const auto stamp = shelf ? shelf->Stamp(file.name) : std::nullopt;
      if (!stamp || !(*stamp == file.stamp)) {
        changes.push_back(
            {file.name + " is no longer on the versions shelf as it went there.", true});
      } else if (side.handle->Contains(file.name)) {
        changes.push_back({file.name + " is in " + FolderName(parked.side) + " now.", false});
      }
    }
    const std::vector<MapKey>& keys = side.keys;
    if (std::find(keys.begin(), keys.end(), parked.map.key) != keys.end()) {
      changes.push_back({"Another map of the name of " + parked.map.files.front().name + " is in " +
                             FolderName(parked.side) + " now.",
                         false});
    }
  }
  return changes;
}

// Takes the maps of a shelf step off the shelf into their side, or from their side onto the
// shelf again, once ShelfChanges found nothing against it. Gives the part that went, each map
// where it is now, and leaves the rest in `step`; the player hears why it stayed.
Step TurnShelf(Library& library, Step& step, bool undoing) {
  Step went = step;
  went.parked.clear();
  std::vector<ParkedVersion> stayed;
  std::string problems;
  for (ParkedVersion& version : step.parked) {
    std::string error;
    if (undoing != version.cameFromShelf) {
      if (auto came = UnshelveMap(library, version, error)) {
        ParkedVersion now = version;
        now.map = std::move(*came);
        now.map.levelName = version.map.levelName;
        went.parked.push_back(std::move(now));
        continue;
      }
    } else {
      const std::vector<MapKey>& keys = library.Side(version.side).keys;
      const auto row = std::find(keys.begin(), keys.end(), version.map.key);
      std::optional<ParkedVersion> shelved;
      if (row == keys.end()) {
        error = "It is no longer listed in " + FolderName(version.side) + ".";
      } else {
        shelved = ShelveMapRow(library, version.side, static_cast<std::size_t>(row - keys.begin()),
                               error);
      }
      if (shelved) {
        shelved->cameFromShelf = version.cameFromShelf;
        shelved->map.levelName = version.map.levelName;
        went.parked.push_back(std::move(*shelved));
        continue;
      }
    }
    problems += "\n" + version.map.files.front().name + ": " + error;
    stayed.push_back(std::move(version));
  }
  step.parked = std::move(stayed);
  if (!problems.empty()) {
    library.userInterface.ShowUndoRefused("Not every map moved on the versions shelf:" + problems);
  }
  return went;
}

// Why the step's maps cannot go from where they are to where they were (`undoing`) or back
// again now; nothing when they can.
std::vector<Change> TurnChanges(Library& library, const Step& step, bool undoing) {
  if (step.kind == StepKind::kShelf) {
    return ShelfChanges(library, step, undoing);
  }
  const Place now = PlaceOf(step, undoing);
  if (now == Place::kTrash) {
    return TrashChanges(library, step, step.from);
  }
  if (step.kind == StepKind::kMove) {
    return MoveChanges(library, step, now == Place::kTo ? OtherSide(step.from) : step.from);
  }
  return Changes(library, step, step.from, step.fromFolder, nullptr);
}

// Takes the step's maps from where they are to where they were (`undoing`) or back again, once
// TurnChanges found nothing against it. Gives the part that went, and leaves the rest in `step`.
Step Turn(Library& library, Step& step, bool undoing) {
  if (step.kind == StepKind::kShelf) {
    return TurnShelf(library, step, undoing);
  }
  const Place now = PlaceOf(step, undoing);
  if (now == Place::kTrash) {
    return BringBack(library, step);
  }
  if (step.kind == StepKind::kMove) {
    return Carry(library, step, now == Place::kTo ? OtherSide(step.from) : step.from);
  }
  return SendToTrash(library, step);
}

// Takes a step of parts back (`undoing`, the last part first) or does it again (the first
// first), only where every part can go: a file of any part changed since refuses the whole step,
// and nothing moves. A part that does not go whole stops the ones after it; what went is one
// step on the other list, what stayed one on its own.
void RetakeParts(Library& library, Step step, bool undoing) {
  History& history = library.history;
  std::vector<Change> changes;
  for (const Step& part : step.parts) {
    Append(changes, TurnChanges(library, part, undoing));
  }
  if (!changes.empty()) {
    if (!Refuse(library, step, undoing, std::move(changes))) {
      undoing ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
    }
    TellUndoable(library);
    return;
  }
  std::vector<Step> wentParts(step.parts.size());
  bool whole = true;
  for (std::size_t turned = 0; turned < step.parts.size() && whole; ++turned) {
    const std::size_t index = undoing ? step.parts.size() - 1 - turned : turned;
    Step& part = step.parts[index];
    wentParts[index] = Turn(library, part, undoing);
    whole = part.maps.empty() && part.parked.empty();
  }
  Step went = step;
  went.parts = std::move(wentParts);
  undoing ? history.PushUndone(std::move(went)) : history.PushDone(std::move(went));
  undoing ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
  TellUndoable(library);
}

// A version the install parked in the other map folder, as the move that took it there.
Step ParkingMove(const Step& install, const ParkedVersion& parked) {
  Step move;
  move.kind = StepKind::kMove;
  move.from = parked.side;
  move.fromFolder = install.fromFolder;
  move.toFolder = parked.folder;
  move.maps = {parked.map};
  return move;
}

// Why the versions an install parked cannot come back (`undoing`) or be parked again now.
std::vector<Change> ParkedChanges(Library& library, const Step& install, bool undoing) {
  std::vector<Change> changes;
  // Taken back, the installed maps go first: their names are free by the time the player's
  // versions come back.
  std::unordered_set<std::string> installed;
  for (const StepMap& map : install.maps) {
    for (const StepFile& file : map.files) {
      installed.insert(file.name);
    }
  }
  for (const ParkedVersion& parked : install.parked) {
    if (undoing) {
      SideCatalogue& side = library.Side(parked.side);
      auto folder = library.system.OpenDirectory(parked.folder);
      if (!folder || !side.handle) {
        changes.push_back({"Cannot open " + parked.folder + ".", false});
        continue;
      }
      const std::string where =
          parked.onShelf ? std::string("the versions shelf") : FolderName(OtherSide(parked.side));
      for (const StepFile& file : parked.map.files) {
        const auto stamp = folder->Stamp(file.name);
        if (!stamp || !(*stamp == file.stamp)) {
          changes.push_back({file.name + " is no longer in " + where + " as it went there.", true});
        } else if (!installed.contains(file.name) && side.handle->Contains(file.name)) {
          changes.push_back({file.name + " is in " + FolderName(parked.side) + " now.", false});
        }
      }
      continue;
    }
    if (!parked.onShelf) {
      const Step move = ParkingMove(install, parked);
      Append(changes, MoveChanges(library, move, undoing ? OtherSide(parked.side) : parked.side));
      continue;
    }
    Step like;
    like.maps = {parked.map};
    Append(changes,
           Changes(library, like, parked.side, library.Side(parked.side).directory, nullptr));
  }
  return changes;
}

// Takes back an install that parked the player's versions first (`undoing`), or does it again,
// only where all of it can go: undone, the maps it put in go to the Trash, then the player's
// versions come back where they were; done again, the player's versions are parked first, then
// the installed maps come back from the Trash.
void RetakeInstallOfVersions(Library& library, Step step, bool undoing) {
  History& history = library.history;
  // Done again, the player's versions make way before the installed maps come back.
  std::unordered_set<std::string> leaving;
  for (const ParkedVersion& parked : step.parked) {
    for (const StepFile& file : parked.map.files) {
      if (parked.side == step.from) {
        leaving.insert(file.name);
      }
    }
  }
  std::vector<Change> changes = undoing ? TurnChanges(library, step, undoing)
                                        : TrashChanges(library, step, step.from, &leaving);
  Append(changes, ParkedChanges(library, step, undoing));
  if (!changes.empty()) {
    if (!Refuse(library, step, undoing, std::move(changes))) {
      undoing ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
    }
    TellUndoable(library);
    return;
  }
  std::vector<ParkedVersion> moved;
  std::vector<std::string> problems;
  const auto moveParked = [&](bool back) {
    for (const ParkedVersion& parked : step.parked) {
      std::string error;
      if (parked.onShelf) {
        if (back) {
          if (auto map = UnshelveMap(library, parked, error)) {
            ParkedVersion now = parked;
            now.map = std::move(*map);
            now.map.levelName = parked.map.levelName;
            moved.push_back(std::move(now));
            continue;
          }
        } else {
          const auto& keys = library.Side(parked.side).keys;
          const auto row = std::find(keys.begin(), keys.end(), parked.map.key);
          if (row != keys.end()) {
            if (auto now = ShelveMapRow(library, parked.side,
                                        static_cast<std::size_t>(row - keys.begin()), error)) {
              moved.push_back(std::move(*now));
              continue;
            }
          }
        }
        problems.push_back(parked.map.files.front().name + ": " + error);
        continue;
      }
      Step move = ParkingMove(step, parked);
      Step went = Carry(library, move, back ? OtherSide(parked.side) : parked.side);
      if (went.maps.size() == 1) {
        ParkedVersion now = parked;
        now.map = std::move(went.maps.front());
        now.map.levelName = parked.map.levelName;
        moved.push_back(std::move(now));
      }
    }
  };
  if (undoing) {
    Step went = Turn(library, step, undoing);
    if (step.maps.empty()) {  // the player's versions only once every incoming one went
      moveParked(true);
      went.parked = std::move(moved);
    }
    history.PushUndone(std::move(went));
    if (!step.maps.empty()) {
      history.PushDone(std::move(step));
    }
  } else {
    moveParked(false);
    Step went = Turn(library, step, undoing);
    went.parked = std::move(moved);
    history.PushDone(std::move(went));
    if (!step.maps.empty()) {
      step.parked.clear();
      history.PushUndone(std::move(step));
    }
  }
  if (!problems.empty()) {
    std::string text = std::string(undoing ? "Undo" : "Redo") + " could not move every version:";
    for (const std::string& problem : problems) {
      text += "\n" + problem;
    }
    library.userInterface.ShowUndoRefused(text);
  }
  TellUndoable(library);
}

// Takes back the last step done (`undoing`), or does again the last one taken back: the part
// that went goes on the other list, the part that stayed (all of it where refused) back on its
// own. A step refused for a reason that never passes goes on neither.
void TurnLastStep(Library& library, bool undoing) {
  History& history = library.history;
  if ((undoing ? history.NextUndo() : history.NextRedo()) == nullptr) {
    return;
  }
  Step step = undoing ? history.TakeUndo() : history.TakeRedo();
  if (step.kind == StepKind::kNotes) {
    // The notes say themselves what could not be written; a step that was not stays where it
    // was, to be tried again.
    const bool turned = step.notes->Apply(undoing);
    (undoing == turned) ? history.PushUndone(std::move(step)) : history.PushDone(std::move(step));
    TellUndoable(library);
    return;
  }
  if (step.kind == StepKind::kMapSet) {
    if (step.parked.empty()) {
      RetakeMapSet(library, std::move(step), undoing);
    } else {
      RetakeMapSetWithShelf(library, std::move(step), undoing);
    }
    return;
  }
  if (step.kind == StepKind::kInstall && !step.parked.empty()) {
    RetakeInstallOfVersions(library, std::move(step), undoing);
    return;
  }
  if (step.kind == StepKind::kParts) {
    RetakeParts(library, std::move(step), undoing);
    return;
  }
  if (std::vector<Change> changes = TurnChanges(library, step, undoing); !changes.empty()) {
    if (!Refuse(library, step, undoing, std::move(changes))) {
      undoing ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
    }
    TellUndoable(library);
    return;
  }
  Step went = Turn(library, step, undoing);
  undoing ? history.PushUndone(std::move(went)) : history.PushDone(std::move(went));
  undoing ? history.PushDone(std::move(step)) : history.PushUndone(std::move(step));
  TellUndoable(library);
}

}  // namespace

void UndoLastStep(Library& library) {
  TurnLastStep(library, true);
}

void RedoLastStep(Library& library) {
  TurnLastStep(library, false);
}

}  // namespace vexim
