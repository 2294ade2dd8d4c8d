// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/library.h"
#include "core/map_files.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// Keeps moves of maps between the game and backup folders as steps that can be undone and redone.
// RecordMove turns a finished move into a Step, with a stamp for each file, and puts it on the
// done stack. Undo and redo take the top step off its stack and let Changes compare it with both
// folders. They then either refuse and put it back, or hand it to Carry, which splits it: the part
// that crossed goes to the opposite stack with fresh stamps, and the part that stayed returns to
// its own.
std::string Maps(std::size_t count) {
  return count == 1 ? "1 Map" : std::to_string(count) + " Maps";
}

std::string FolderName(MapSide side) {
  return side == GameSide ? "the game folder" : "the backup folder";
}

// At most this many of the changes found are named; the rest are counted.
constexpr std::size_t kNamedChanges = 5;

// The name shown is empty when no step is left to undo. A refused undo or redo skips this call,
// since it leaves the done stack as it was.
void TellUndoable(Library& library) {
  const Step* next = library.history.NextUndo();
  library.userInterface.ShowUndoable(next != nullptr ? StepName(*next) : std::string());
}

// A map's files as they are now on `side`, read through the folder its list was read from.
StepMap Stamped(Library& library, MapSide side, const MapKey& key,
                const std::vector<std::string>& names) {
  // Without an open folder the files are still recorded by name, but with default stamps.
  if (platform::Directory* folder = library.Side(side).handle.get()) {
    return StampedMap(*folder, key, names);
  }
  StepMap map{key, {}};
  for (const std::string& name : names) {
    map.files.push_back({name, {}});
  }
  return map;
}

// Why the step's maps cannot go from side `here`, where the step left them, to the other side
// now; nothing when they can. Every file must still be in `here` as the step left it, the map
// may have gained no file, and no name may be taken on the other side.
std::vector<std::string> Changes(Library& library, const Step& step, MapSide here) {
  const MapSide there = OtherSide(here);
  // A step keeps its folders in its original direction. For a move from game to backup, undo has
  // `here` = backup, so hereFolder is toFolder; redo has `here` = game and gets fromFolder.
  const std::string& hereFolder = here == step.from ? step.fromFolder : step.toFolder;
  const std::string& thereFolder = here == step.from ? step.toFolder : step.fromFolder;
  SideCatalogue& side = library.Side(here);
  if (!side.handle || side.directory != hereFolder ||
      library.Side(there).directory != thereFolder) {
    return {"The map folders are no longer the ones it was done in."};
  }
  auto target = library.system.OpenDirectory(thereFolder);
  if (!target) {
    return {"Cannot open " + FolderName(there) + "."};
  }
  std::unordered_map<MapKey, std::vector<std::string>> present;
  // Every map of the step gets a list up front, so the listing below keeps only their entries, and
  // a map whose files are all gone still has an empty list.
  for (const StepMap& map : step.maps) {
    present.try_emplace(map.key);
  }
  platform::Directory& directory = *side.handle;
  // The handle belongs to the side and may stand partway through an earlier listing; entries
  // already passed would be reported as gone.
  directory.Rewind();
  std::string name;
  while (directory.Next(name)) {
    if (auto key = KeyOfEntry(name)) {
      if (auto found = present.find(*key); found != present.end()) {
        found->second.push_back(name);
      }
    }
  }
  // Next gives false at the end and on a failure alike. A listing cut short would make files that
  // are present look missing.
  if (directory.ListingFailed()) {
    return {"Cannot read " + FolderName(here) + "."};
  }
  const std::unordered_set<MapKey> listed(side.keys.begin(), side.keys.end());

  std::vector<std::string> changes;
  for (const StepMap& map : step.maps) {
    const std::vector<std::string>& now = present[map.key];
    std::unordered_set<std::string> expected;
    for (const StepFile& file : map.files) {
      expected.insert(file.name);
      if (std::find(now.begin(), now.end(), file.name) == now.end()) {
        changes.push_back(file.name + " is no longer in " + FolderName(here) + ".");
        continue;
      }
      // A file that cannot be stamped counts as changed. This check and the next are independent,
      // so one file can give two messages.
      const auto stamp = directory.Stamp(file.name);
      if (!stamp || *stamp != file.stamp) {
        changes.push_back(file.name + " was changed or replaced.");
      }
      if (target->Contains(file.name)) {
        changes.push_back(file.name + " is in " + FolderName(there) + " now.");
      }
    }
    for (const std::string& extra : now) {
      if (!expected.contains(extra)) {
        changes.push_back(extra + " was added to the map.");
      }
    }
    // Carry finds its rows through the side's list, so a map in the folder but not in the list
    // would be left behind. A map with no files left was reported above.
    if (!now.empty() && !listed.contains(map.key)) {
      changes.push_back(map.files.front().name + " is not in the list; refresh it first.");
    }
  }
  return changes;
}

std::string RefusalText(const std::string& doing, const Step& step,
                        const std::vector<std::string>& changes) {
  std::string text = "Cannot " + doing + " " + StepName(step) + ": nothing was moved.";
  // With 7 changes, five are named and the text ends in "And 2 more."
  for (std::size_t i = 0; i < changes.size() && i < kNamedChanges; ++i) {
    text += "\n" + changes[i];
  }
  if (changes.size() > kNamedChanges) {
    text += "\nAnd " + std::to_string(changes.size() - kNamedChanges) + " more.";
  }
  return text;
}

// Takes the step's maps across from side `here`. Gives the part of the step that went, as it
// now stands on the other side, and leaves in `step` the part that stayed.
Step Carry(Library& library, Step& step, MapSide here) {
  const MapSide there = OtherSide(here);
  const std::vector<MapKey>& keys = library.Side(here).keys;
  std::unordered_map<MapKey, std::size_t> wanted;
  for (std::size_t i = 0; i < step.maps.size(); ++i) {
    wanted.emplace(step.maps[i].key, i);
  }
  std::vector<std::size_t> rows;
  // Rows are positions in the list as it stands now, so they are all collected before the move
  // starts.
  for (std::size_t row = 0; row < keys.size(); ++row) {
    if (wanted.contains(keys[row])) {
      rows.push_back(row);
    }
  }
  const MovedMaps moved = MoveMapRows(library, here, rows);

  // The copy keeps the kind, direction and folders. `from` stays the original side even after an
  // undo, which is how a later redo knows where to start.
  Step went = step;
  went.maps.clear();
  std::unordered_set<MapKey> gone;
  // The stamps are taken again on the side the files reached, as the next Changes compares against
  // that side.
  for (const auto& [key, files] : moved.maps) {
    went.maps.push_back(Stamped(library, there, key, files));
    gone.insert(key);
  }
  std::erase_if(step.maps, [&](const StepMap& map) { return gone.contains(map.key); });
  return went;
}

}  // namespace

std::string StepName(const Step& step) {
  switch (step.kind) {
    case StepKind::kMove:
      return "Move of " + Maps(step.maps.size());
  }
  return {};
}

void History::Record(Step step) {
  // A new move ends the chain of undone steps, so they can no longer be redone.
  undone_.clear();
  Push(done_, std::move(step));
}

Step History::TakeUndo() {
  // The done stack must not be empty; callers ask NextUndo first. TakeRedo needs the same of
  // NextRedo.
  Step step = std::move(done_.back());
  done_.pop_back();
  return step;
}

Step History::TakeRedo() {
  Step step = std::move(undone_.back());
  undone_.pop_back();
  return step;
}

void History::Push(std::vector<Step>& steps, Step step) {
  // A step with no maps would be an undo that moves nothing, so it is never kept.
  if (step.maps.empty()) {
    return;
  }
  steps.push_back(std::move(step));
  // One push adds one step, so dropping the oldest is enough to return to the bound.
  if (steps.size() > kKept) {
    steps.erase(steps.begin());
  }
}

StepMap StampedMap(platform::Directory& folder, MapKey key, const std::vector<std::string>& names) {
  StepMap map{std::move(key), {}};
  map.files.reserve(names.size());
  for (const std::string& name : names) {
    map.files.push_back({name, folder.Stamp(name).value_or(platform::FileStamp{})});
  }
  return map;
}

void RecordMove(Library& library, MapSide from, const MovedMaps& moved) {
  if (moved.maps.empty()) {
    return;
  }
  Step step;
  step.kind = StepKind::kMove;
  step.from = from;
  // The paths are stored so that a later undo can tell when a side has been pointed at another
  // folder.
  step.fromFolder = library.Side(from).directory;
  step.toFolder = library.Side(OtherSide(from)).directory;
  step.maps.reserve(moved.maps.size());
  for (const auto& [key, files] : moved.maps) {
    step.maps.push_back(Stamped(library, OtherSide(from), key, files));
  }
  library.history.Record(std::move(step));
  TellUndoable(library);
}

void UndoLastStep(Library& library) {
  if (library.history.NextUndo() == nullptr) {
    return;
  }
  // The step is off the stack from here on, so each way out has to push it back or pass it on.
  Step step = library.history.TakeUndo();
  const MapSide here = OtherSide(step.from);
  if (const auto changes = Changes(library, step, here); !changes.empty()) {
    library.userInterface.ShowUndoRefused(RefusalText("undo the", step, changes));
    library.history.PushDone(std::move(step));
    return;
  }
  library.history.PushUndone(Carry(library, step, here));
  library.history.PushDone(std::move(step));  // what stayed, where an error stopped the move
  TellUndoable(library);
}

void RedoLastStep(Library& library) {
  if (library.history.NextRedo() == nullptr) {
    return;
  }
  Step step = library.history.TakeRedo();
  const MapSide here = step.from;
  if (const auto changes = Changes(library, step, here); !changes.empty()) {
    library.userInterface.ShowUndoRefused(RefusalText("redo the", step, changes));
    library.history.PushUndone(std::move(step));
    return;
  }
  // Record would clear the steps still waiting to be redone, so the step goes back through
  // PushDone.
  library.history.PushDone(Carry(library, step, here));
  library.history.PushUndone(std::move(step));
  TellUndoable(library);
}

}  // namespace vexim
