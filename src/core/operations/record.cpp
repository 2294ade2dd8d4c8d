// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/record.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/operations/library.h"
#include "core/operations/operation_steps.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// The level names a side's list shows, by key: looked up once for a whole step.
std::unordered_map<MapKey, std::string> LevelNames(Library& library, MapSide side) {
  const SideCatalogue& catalogue = library.Side(side);
  std::unordered_map<MapKey, std::string> names;
  names.reserve(catalogue.keys.size());
  for (std::size_t row = 0; row < catalogue.keys.size(); ++row) {
    // Should a key occur twice, emplace keeps the name of its first row.
    names.emplace(catalogue.keys[row], catalogue.names[row]);
  }
  return names;
}

}  // namespace

void TellUndoable(Library& library) {
  const Step* next = library.history.NextUndo();
  // An empty name tells the window that there is nothing to undo.
  library.userInterface.ShowUndoable(next != nullptr ? StepName(*next) : std::string());
}

std::optional<EntryGroups> FilesNow(SideCatalogue& side, const Step& step) {
  std::vector<MapKey> keys;
  std::vector<std::size_t> rows;
  for (const StepMap& map : step.maps) {
    // GroupEntries expects rows into a key list, so the step's maps are numbered 0, 1, 2 in a list
    // made for this call. The side's handle must be open, as it is dereferenced without a test.
    rows.push_back(keys.size());
    keys.push_back(map.key);
  }
  EntryGroups groups = GroupEntries(*side.handle, keys, rows);
  // A failed listing also yields empty groups, which would read as if the maps' files had gone.
  if (side.handle->ListingFailed()) {
    return std::nullopt;
  }
  return groups;
}

Step MoveStep(Library& library, MapSide from, const MovedMaps& moved) {
  Step step;
  step.kind = StepKind::kMove;
  step.from = from;
  step.fromFolder = library.Side(from).directory;
  step.toFolder = library.Side(OtherSide(from)).directory;
  step.maps.reserve(moved.maps.size());
  for (std::size_t index = 0; index < moved.maps.size(); ++index) {
    // The whole MovedMaps is passed with an index, so that StampedAsMoved can find what belongs to
    // this map.
    step.maps.push_back(StampedAsMoved(moved, index));
  }
  return step;
}

void RecordMove(Library& library, MapSide from, const MovedMaps& moved) {
  // Nothing went across, so the history and the undo shown to the user stay as they are.
  if (moved.maps.empty()) {
    return;
  }
  library.history.Record(MoveStep(library, from, moved));
  TellUndoable(library);
}

Step TrashStep(Library& library, MapSide from, const std::vector<TrashedMap>& trashed) {
  Step step;
  step.kind = StepKind::kTrash;
  step.from = from;
  step.fromFolder = library.Side(from).directory;
  for (const TrashedMap& map : trashed) {
    StepMap kept{map.key, {}, map.levelName};
    for (const TrashedMapFile& file : map.files) {
      // The stamp is optional in the Trash's record but not in the step's file, so a missing one
      // becomes a default FileStamp. The trashed record is kept beside it unchanged.
      kept.files.push_back(
          {file.name, file.trashed.stamp.value_or(platform::FileStamp{}), file.trashed});
    }
    step.maps.push_back(std::move(kept));
  }
  return step;
}

void RecordTrash(Library& library, MapSide from, const std::vector<TrashedMap>& trashed) {
  if (trashed.empty()) {
    return;
  }
  library.history.Record(TrashStep(library, from, trashed));
  TellUndoable(library);
}

void RecordParts(Library& library, std::vector<Step> parts) {
  // Empty parts go before the count is taken: a trashing of both sides where one took nothing is
  // then kept as a plain step, not wrapped in a kParts step.
  std::erase_if(parts, EmptyStep);
  if (parts.empty()) {
    return;
  }
  if (parts.size() == 1) {
    library.history.Record(std::move(parts.front()));
  } else {
    Step step;
    step.kind = StepKind::kParts;
    step.parts = std::move(parts);
    library.history.Record(std::move(step));
  }
  TellUndoable(library);
}

void RecordInstall(Library& library, MapSide side, const std::vector<MapKey>& installed,
                   std::vector<ParkedVersion> parked) {
  SideCatalogue& catalogue = library.Side(side);
  // FilesNow and StampedMap below both need the open folder, so a side without a handle ends here,
  // before the step is built.
  if (installed.empty() || !catalogue.handle) {
    return;
  }
  Step step;
  step.kind = StepKind::kInstall;
  step.from = side;
  step.fromFolder = catalogue.directory;
  step.parked = std::move(parked);
  const auto names = LevelNames(library, side);
  for (const MapKey& key : installed) {
    const auto name = names.find(key);
    // At first the maps carry just their key and level name. FilesNow needs no more than the keys,
    // and the files are filled in once the folder has been listed.
    step.maps.push_back({key, {}, name != names.end() ? name->second : std::string()});
  }
  const auto files = FilesNow(catalogue, step);
  // Without a listing the installed files cannot be identified, so no step is recorded.
  if (!files) {
    return;
  }
  for (StepMap& map : step.maps) {
    // StampedMap replaces the whole entry, so the level name is copied out first and put back
    // after. The at() finds its key because GroupEntries makes a group for every map of the step.
    const std::string levelName = map.levelName;
    map = StampedMap(*catalogue.handle, map.key, files->at(map.key));
    map.levelName = levelName;
  }
  // A map whose files were not found in the folder has nothing an undo could take back.
  std::erase_if(step.maps, [](const StepMap& map) { return map.files.empty(); });
  library.history.Record(std::move(step));
  TellUndoable(library);
}

void RecordMapSet(Library& library, const std::string& setName, const MovedMaps& wentOut,
                  const MovedMaps& cameIn, std::vector<ParkedVersion> fromShelf) {
  // Maps from the shelf alone are enough to make a step, even when none moved between the two
  // folders.
  if (wentOut.maps.empty() && cameIn.maps.empty() && fromShelf.empty()) {
    return;
  }
  Step step;
  step.kind = StepKind::kMapSet;
  step.from = GameSide;
  step.fromFolder = library.Side(GameSide).directory;
  step.toFolder = library.Side(BackupSide).directory;
  step.setName = setName;
  step.parked = std::move(fromShelf);
  for (std::size_t index = 0; index < wentOut.maps.size(); ++index) {
    // These maps went from the game folder to the backup folder, which matches the step's from and
    // to. Those that came in travelled the opposite way and are kept apart in `cameIn`, so the
    // direction of each stays known.
    step.maps.push_back(StampedAsMoved(wentOut, index));
  }
  for (std::size_t index = 0; index < cameIn.maps.size(); ++index) {
    step.cameIn.push_back(StampedAsMoved(cameIn, index));
  }
  library.history.Record(std::move(step));
  TellUndoable(library);
}

}  // namespace vexim
