// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/operation_steps.h"

#include <thread>
#include <unordered_set>

#include "core/catalogue/key_sieve.h"
#include "core/catalogue/refresh.h"
#include "core/operations/library.h"
#include "core/user_interface.h"

namespace vexim {

// Carries the user's selected maps through an operation: finds their rows, gathers their files,
// writes the journal and brings the lists up to date. The catalogue's keys and names and the
// window's list run in parallel by row number, so rows must leave or join them together.
// GroupEntries turns rows into files, StampEntries adds their identities, and both feed the
// journal, which has to exist before a file is touched because recovery works from it. TakeRows
// and AppendRows then show the result. BeginBusy and EndBusy frame the work, and StopWith ends it
// on an error.
std::vector<std::size_t> SelectedRows(Library& library, MapSide side) {
  std::vector<std::size_t> rows = library.userInterface.List(side).SelectedRows();
  // These numbers come from the window's list but serve as indexes into the catalogue, so a row
  // past the end of its keys is dropped here.
  std::erase_if(rows, [&](std::size_t row) { return row >= library.Side(side).keys.size(); });
  return rows;
}

std::optional<std::pair<MapSide, std::vector<std::size_t>>> SelectionOfOneSide(Library& library) {
  for (const MapSide side : {GameSide, BackupSide}) {
    // The rows are already filtered by the catalogue, so a game selection lying wholly outside it
    // counts as none and the backup side is tried.
    std::vector<std::size_t> selected = SelectedRows(library, side);
    if (!selected.empty()) {
      return std::pair{side, std::move(selected)};
    }
  }
  return std::nullopt;
}

EntryGroups GroupEntries(platform::Directory& directory, const std::vector<MapKey>& keys,
                         const std::vector<std::size_t>& rows) {
  EntryGroups groups;
  for (std::size_t row : rows) {
    // A wanted map gets its group before the listing, so one with no entries on disk still has an
    // empty group. RecordInstall relies on that when it looks keys up with at().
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
  // The groups are emptied but their keys stay, so the result alone looks like maps without files.
  // FilesNow asks ListingFailed again to tell the two apart.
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

// `handled` must run from the highest row to the lowest, without repeats, and stay below the
// catalogue's size. The two output lists are given together or not at all, since only `takenKeys`
// is tested.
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
  // Closes the gaps in one pass and keeps the order of the remaining rows. With five rows and {3,
  // 1} handled, row 0 stays, row 2 moves to 1 and row 4 to 2, and both lists are cut to three.
  for (std::size_t row = 0; row < gone.size(); ++row) {
    if (gone[row]) {
      continue;
    }
    // Until the first gap the two indexes are equal, and moving a string onto itself could lose
    // its text.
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

void TransferRows(Library& library, MapSide from, const std::vector<std::size_t>& handled,
                  const std::vector<std::string>& files) {
  if (handled.empty()) {
    return;
  }
  std::vector<MapKey> keys;
  std::vector<std::string> names;
  // The keys and names come out in the order of `handled`, which `files` follows too, so one index
  // means the same map in all three lists.
  TakeRows(library, from, handled, &keys, &names);
  AppendRows(library, OtherSide(from), keys, names, files);
}

void AppendRows(Library& library, MapSide side, const std::vector<MapKey>& keys,
                const std::vector<std::string>& names, const std::vector<std::string>& files) {
  if (keys.empty()) {
    return;
  }
  SideCatalogue& target = library.Side(side);
  target.keys.insert(target.keys.end(), keys.begin(), keys.end());
  target.names.insert(target.names.end(), names.begin(), names.end());
  DisplayList& display = library.userInterface.List(side);
  // Counted before the append, this is the row of the first new entry: with 10 rows shown, `files`
  // starts at row 10.
  const std::size_t first = display.Count();
  display.Append(names);
  display.SetRowFiles(files, first);
}

void StopWith(Library& library, std::optional<MapSide> receiving, ErrorCode code,
              const std::string& detail) {
  if (receiving) {
    SortSide(library, *receiving, library.Side(*receiving).keys.size());
  }
  UpdateMapCounts(library);
  RaiseError(library, ErrorOwner::kMainWindow, code, detail);
  // Unlike EndBusy, this leaves the main window's enabled state alone.
  library.userInterface.SetBusyCursor(false);
}

std::string DescriptorAmong(const std::vector<std::string>& entries) {
  for (const std::string& name : entries) {
    if (HasDescriptorExtension(name)) {
      return name;
    }
  }
  return {};
}

void MarkRowsOf(Library& library, MapSide side, const std::vector<MapKey>& mapKeys) {
  if (mapKeys.empty()) {
    return;
  }
  const std::unordered_set<MapKey> wanted(mapKeys.begin(), mapKeys.end());
  // The rows are found by key, because row numbers from before the side was ordered no longer
  // hold.
  library.userInterface.List(side).MarkRows(RowsOfKeys(library.Side(side).keys, wanted));
}

std::vector<std::size_t> RowsOfKeys(const std::vector<MapKey>& keys,
                                    const std::unordered_set<MapKey>& wanted) {
  std::vector<std::size_t> rows;
  const KeySieve sieve(wanted);
  for (std::size_t row = 0; row < keys.size(); ++row) {
    // A yes from the sieve is provisional, so the set confirms it; a no skips the costlier lookup.
    if (sieve.MayHold(keys[row]) && wanted.contains(keys[row])) {
      rows.push_back(row);
    }
  }
  return rows;
}

EntryStamps StampEntries(platform::Directory& folder, const EntryGroups& groups) {
  EntryStamps stamps;
  stamps.reserve(groups.size());
  std::vector<
      std::pair<const std::vector<std::string>*, std::vector<std::optional<platform::FileStamp>>*>>
      work;
  work.reserve(groups.size());
  std::size_t files = 0;
  for (const auto& [key, entries] : groups) {
    std::vector<std::optional<platform::FileStamp>>& ofMap = stamps[key];
    // Each list gets its full size before any thread starts. The threads then write to separate
    // elements and never change the map itself.
    ofMap.resize(entries.size());
    work.emplace_back(&entries, &ofMap);
    files += entries.size();
  }
  const auto stampFrom = [&](std::size_t first, std::size_t step) {
    for (std::size_t map = first; map < work.size(); map += step) {
      const std::vector<std::string>& entries = *work[map].first;
      for (std::size_t file = 0; file < entries.size(); ++file) {
        (*work[map].second)[file] = folder.Stamp(entries[file]);
      }
    }
  };
  // Each look waits for the system alone: thousands of them go faster two at a time, where the
  // folder may be looked into from two threads.
  constexpr std::size_t kFilesWorthAThread = 2048;
  // The threshold counts files, but the work is split by map: the other thread takes maps 1, 3, 5
  // and this one 0, 2, 4. It must be joined before returning, since it works on this function's
  // locals.
  if (files >= kFilesWorthAThread && folder.OpensConcurrently()) {
    std::thread other(stampFrom, 1, 2);
    stampFrom(0, 2);
    other.join();
  } else {
    stampFrom(0, 1);
  }
  return stamps;
}

namespace {

// Adds the maps of `groups` that still have files to the record; gives how many.
std::size_t AddMaps(JournalRecord& record, const EntryGroups& groups, const EntryStamps& stamps) {
  std::size_t added = 0;
  for (const auto& [key, entries] : groups) {
    if (!entries.empty()) {
      record.maps.push_back(entries);
      // Maps and stamps are pushed in pairs, as recovery matches them by index. A map without
      // stamps gets an empty list, which recovery pads with missing identities, and it leaves such
      // files untouched.
      const auto stamped = stamps.find(key);
      record.stamps.push_back(stamped != stamps.end()
                                  ? stamped->second
                                  : std::vector<std::optional<platform::FileStamp>>());
      ++added;
    }
  }
  return added;
}

}  // namespace

std::unique_ptr<Journal> BeginJournal(Library& library, JournalOperation operation,
                                      const std::string& from, const std::string& to,
                                      const EntryGroups& groups, const EntryStamps& stamps) {
  JournalRecord record{operation, from, to, {}};
  record.maps.reserve(groups.size());
  record.stamps.reserve(groups.size());
  // No map has files left, so there is nothing to protect and no journal is written.
  if (AddMaps(record, groups, stamps) == 0) {
    return nullptr;
  }
  return Journal::Begin(library.system, record, library.journalFinisher);
}

std::unique_ptr<Journal> BeginSwitchJournal(Library& library, const std::string& from,
                                            const std::string& to, const EntryGroups& out,
                                            const EntryStamps& outStamps, const EntryGroups& back,
                                            const EntryStamps& backStamps) {
  JournalRecord record{JournalOperation::kMove, from, to, {}};
  record.maps.reserve(out.size() + back.size());
  record.stamps.reserve(out.size() + back.size());
  const std::size_t outgoing = AddMaps(record, out, outStamps);
  // The returning maps must come last, and their number must leave out those without files,
  // because recovery tells direction by position. With 3 going out and 2 coming back, indexes 0 to
  // 2 satisfy index + 2 < 5 and go out, while 3 and 4 come back.
  record.back = AddMaps(record, back, backStamps);
  if (outgoing + record.back == 0) {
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

}  // namespace vexim
