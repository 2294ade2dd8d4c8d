// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/map_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/operations/history.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/operations/operation_steps.h"
#include "core/operations/record.h"
#include "core/text.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// About how many names a listing reads in the time one look at a name takes (a map listed has
// about three).
constexpr std::size_t kNamesListedPerLook = 3;
// Below this many files a move looks at each name: the listing would gain it little.
constexpr std::size_t kFilesWorthAListing = 2048;

// The names a folder holds, in the one ASCII case fold: a name not among them is free there,
// one among them is looked at on its own. Nothing where the folder could not be listed whole.
using FoldedNames = std::unordered_set<std::string>;
std::optional<FoldedNames> FoldedNamesOf(platform::Directory& folder) {
  FoldedNames names;
  folder.Rewind();
  std::string name;
  while (folder.Next(name)) {
    names.insert(std::move(LowerCaseInPlace(name)));
  }
  if (folder.ListingFailed()) {
    return std::nullopt;
  }
  return names;
}

// The names of `groups`' files that the entries a scan kept of their target hold, in the one
// ASCII case fold: as FoldedNamesOf gives them, for as long as the kept entries are the folder's,
// without a listing of its tens of thousands of entries. Every file of a map has a dot in its
// name, as the kept entries do.
FoldedNames KeptNamesAmong(const KeptListing& kept, const EntryGroups& groups) {
  FoldedNames wanted;
  for (const auto& [key, entries] : groups) {
    for (const std::string& name : entries) {
      std::string folded = name;
      wanted.insert(std::move(LowerCaseInPlace(folded)));
    }
  }
  FoldedNames taken;
  std::string folded;
  for (const std::string& name : wanted) {
    const std::uint32_t hash =
        KeptListing::HashOfKey(std::string_view(name).substr(0, name.rfind('.')));
    kept.ForEachOfKeyHash(hash, [&](std::size_t i) {
      folded = kept.Name(i);
      if (LowerCaseInPlace(folded) == name) {
        taken.insert(folded);
      }
    });
  }
  return taken;
}

// Whether `name` is taken in `folder`, whose names were listed in `listed` where given.
bool Taken(platform::Directory& folder, const FoldedNames* listed, const std::string& name) {
  if (listed != nullptr) {
    std::string folded = name;
    if (!listed->contains(LowerCaseInPlace(folded))) {
      return false;
    }
  }
  return folder.Contains(name);
}

// Moves every entry of one map, or none: a name already taken in the target stops the map
// before anything moved, and a rename that still fails puts back what had moved. Gives nothing
// when the map moved, else what stopped it, in words.
std::optional<std::string> MoveMapEntries(platform::Directory& from, platform::Directory* to,
                                          const FoldedNames* listed, MapSide target,
                                          const std::vector<std::string>& entries) {
  if (to == nullptr) {
    return "Cannot open " + FolderName(target) + ".";
  }
  for (const std::string& name : entries) {
    if (Taken(*to, listed, name)) {
      return name + " is already in " + FolderName(target) + ".";
    }
  }
  for (std::size_t moved = 0; moved < entries.size(); ++moved) {
    if (!from.MoveEntryTo(entries[moved], *to)) {
      const std::string system = from.LastError();
      // A rename takes the name out of one folder as it puts it into the other: where the system
      // refuses changes to the folder the map comes from and not to the other, that folder is
      // the one the player has to see to.
      const bool sourceRefused = from.RefusesChanges() && !to->RefusesChanges();
      std::string reason = "Cannot move " + entries[moved] +
                           (sourceRefused ? " out of " + FolderName(OtherSide(target))
                                          : " into " + FolderName(target));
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

}  // namespace

namespace {

MovedMaps MoveGroups(Library& library, MapSide from, const std::vector<std::size_t>& rows,
                     std::optional<EntryGroups> listed, std::optional<EntryStamps> stamped,
                     bool journaled) {
  MovedMaps moved;
  SideCatalogue& source = library.Side(from);
  if (!source.handle || rows.empty()) {
    return moved;
  }
  OwnFolderWork ownWork(library);
  BeginBusy(library);

  const MapSide to = OtherSide(from);
  EntryGroups groups =
      listed ? std::move(*listed) : GroupEntries(*source.handle, source.keys, rows);
  const std::string targetFolder = library.ListedDirectory(to);
  auto target = library.system.OpenDirectory(targetFolder);
  // One look at each file before anything moves: what the journal and Ctrl+Z know it by.
  EntryStamps stamps = !target   ? EntryStamps()
                       : stamped ? std::move(*stamped)
                                 : StampEntries(*source.handle, groups);
  const std::unique_ptr<Journal> journal =
      target && !journaled ? BeginJournal(library, JournalOperation::kMove, source.directory,
                                          targetFolder, groups, stamps)
                           : nullptr;
  // Whether each file's name is free in the target: one listing of it costs less than a look
  // for each name where the move takes many files into a folder not many times larger. A name
  // taken between the listing and its rename is still never replaced: that map's files go back.
  std::size_t files = 0;
  for (const auto& [key, entries] : groups) {
    files += entries.size();
  }
  // The entries the last scan of the target kept answer for it while they are still its own.
  const KeptListing& kept = library.Side(to).listing;
  std::optional<FoldedNames> takenNames;
  if (target && kept.Holds(*target)) {
    takenNames = KeptNamesAmong(kept, groups);
  } else if (target && files >= kFilesWorthAListing &&
             files * kNamesListedPerLook >= library.Side(to).keys.size()) {
    takenNames = FoldedNamesOf(*target);
  }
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
    if (const auto stopped = MoveMapEntries(*source.handle, target.get(),
                                            takenNames ? &*takenNames : nullptr, to, entries)) {
      return stop(ErrorCode::kCannotMove, *stopped);
    }
    handledFiles.push_back(DescriptorAmong(entries));
    moved.stamps.push_back(std::move(stamps[key]));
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

}  // namespace

MovedMaps MoveMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows) {
  return MoveGroups(library, from, rows, std::nullopt, std::nullopt, false);
}

MovedMaps MoveListedMapRows(Library& library, MapSide from, const std::vector<std::size_t>& rows,
                            EntryGroups files, EntryStamps stamps, bool journaled) {
  return MoveGroups(library, from, rows, std::move(files), std::move(stamps), journaled);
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
      BeginJournal(library, JournalOperation::kDelete, catalogue.directory, {}, groups,
                   StampEntries(*catalogue.handle, groups));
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
