// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/recovery.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/map_folders.h"
#include "core/operations/journal.h"
#include "core/operations/trash.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

using platform::ParentOf;

// A journal's whole text; nothing where it cannot be read.
std::optional<std::string> ReadWhole(platform::System& system, const std::string& path) {
  auto file = system.OpenFile(path);
  if (!file) {
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const std::ptrdiff_t read = file->Read(buffer, sizeof buffer);
    if (read < 0) {
      return std::nullopt;
    }
    if (read == 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(read));
  }
}

struct Folders {
  std::unique_ptr<platform::Directory> from;
  std::unique_ptr<platform::Directory> to;
};

// Whether `name` in `folder` is still the file the operation took or wrote: the same file, with
// the same size and modification time. Its change time is left out: the operation's own rename
// moves it, and so does a rename that a power cut took back.
bool IsOurs(platform::Directory& folder, const std::string& name,
            const std::optional<platform::FileStamp>& stamp) {
  if (!stamp) {
    return false;
  }
  const std::optional<platform::FileStamp> now = folder.Stamp(name);
  return now && *now == *stamp;
}

// One map's files, each with the identity it had when the operation took or wrote it; nothing
// where none was recorded, and such a file is never touched.
struct MapFiles {
  std::vector<std::string> names;
  std::vector<std::optional<platform::FileStamp>> stamps;
};

// Collects, for the report, the files left alone because they are not the operation's.
class Strangers {
 public:
  void Add(const std::string& folder, const std::string& name) {
    auto& names = byFolder_[folder];
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  void Report(RecoveryReport& report) const {
    for (const auto& [folder, names] : byFolder_) {
      std::string line =
          "Left where they are, not being the files that operation took or wrote "
          "(changed, replaced or added by another program since), in " +
          folder + ":";
      for (const std::string& name : names) {
        line += " " + name;
      }
      report.problems.push_back(line + ".");
    }
  }

 private:
  std::map<std::string, std::vector<std::string>> byFolder_;
};

// Moves the named files from one folder into the other; where one cannot go, those moved so
// far come back, and false.
bool MoveAll(platform::Directory& from, platform::Directory& to,
             const std::vector<const std::string*>& names) {
  std::vector<const std::string*> moved;
  for (const std::string* name : names) {
    if (!from.MoveEntryTo(*name, to)) {
      for (auto back = moved.rbegin(); back != moved.rend(); ++back) {
        to.MoveEntryTo(**back, from);
      }
      return false;
    }
    moved.push_back(name);
  }
  return true;
}

enum class Outcome { kDone, kWentBack, kStuck };

// One map of a move, or of an install that was putting its files in place: each file is the
// operation's where its identity says so, in `from` (not moved yet) or in `to` (moved). The files
// in `from` follow the rest into `to`, unless one of their names is taken there; then the files
// in `to` go back into `from`. A file found in neither as it was is left alone, and named.
Outcome FinishMovedMap(platform::Directory& from, platform::Directory& to, const MapFiles& map,
                       const std::string& fromPath, const std::string& toPath,
                       Strangers& strangers) {
  std::vector<const std::string*> left;
  std::vector<const std::string*> over;
  bool clash = false;
  for (std::size_t file = 0; file < map.names.size(); ++file) {
    const std::string& name = map.names[file];
    if (IsOurs(from, name, map.stamps[file])) {
      left.push_back(&name);
      clash = clash || to.Contains(name);
    } else if (IsOurs(to, name, map.stamps[file])) {
      over.push_back(&name);
    } else {
      strangers.Add(from.Contains(name) ? fromPath : toPath, name);
    }
  }
  if (left.empty()) {
    return Outcome::kDone;
  }
  if (!clash && MoveAll(from, to, left)) {
    return Outcome::kDone;
  }
  // Back: the files that had gone over, and only those.
  return MoveAll(to, from, over) ? Outcome::kWentBack : Outcome::kStuck;
}

// Deletes what is left of a map, its descriptor last, as a delete does.
bool FinishDeletedMap(platform::Directory& folder, const MapFiles& map, const std::string& path,
                      Strangers& strangers) {
  bool whole = true;
  for (const bool descriptors : {false, true}) {
    for (std::size_t file = 0; file < map.names.size(); ++file) {
      const std::string& name = map.names[file];
      if (HasDescriptorExtension(name) != descriptors) {
        continue;
      }
      // A file of another stays, and so then does the descriptor, as a delete keeps it while
      // the map has files left.
      if (IsOurs(folder, name, map.stamps[file])) {
        whole = folder.DeleteEntry(name) && whole;
      } else if (folder.Contains(name)) {
        strangers.Add(path, name);
        whole = false;
      }
    }
    if (!whole) {
      return false;
    }
  }
  return true;
}

std::string Maps(std::size_t count) {
  return count == 1 ? "1 map" : std::to_string(count) + " maps";
}

// The folders of a Trash that the recovery changed, to be synced with the map folders: info/
// before files/, as each .trashinfo is made before its file moves.
void NoteTrashFolders(const std::vector<TrashedMapFile>& files, std::vector<std::string>& synced) {
  for (const TrashedMapFile& file : files) {
    for (const std::string* path : {&file.trashed.info, &file.trashed.path}) {
      if (const std::string folder = ParentOf(*path);
          !path->empty() && std::find(synced.begin(), synced.end(), folder) == synced.end()) {
        synced.push_back(folder);
      }
    }
  }
}

// A map on its way to the Trash: what is left of it in its folder follows the rest. Where the
// Trash takes no more, the files it took now come back, and the map is reported: nothing is
// deleted.
bool FinishTrashedMap(platform::System& system, const std::string& folder,
                      platform::Directory& directory, const MapFiles& map, Strangers& strangers,
                      std::vector<std::string>& synced) {
  std::vector<std::string> left;
  std::vector<std::optional<platform::FileStamp>> stamps;
  for (std::size_t file = 0; file < map.names.size(); ++file) {
    const std::string& name = map.names[file];
    if (IsOurs(directory, name, map.stamps[file])) {
      left.push_back(name);
      stamps.push_back(map.stamps[file]);
    } else if (directory.Contains(name)) {
      strangers.Add(folder, name);
    }
  }
  if (left.empty()) {
    return true;
  }
  const MapTrashing outcome = TrashMapFiles(system, folder, left, &stamps);
  NoteTrashFolders(outcome.inTrash, synced);
  return outcome.whole;
}

// The names a folder holds, by the key they belong to.
std::unordered_map<MapKey, std::vector<std::string>> EntriesByKey(platform::Directory& directory) {
  std::unordered_map<MapKey, std::vector<std::string>> entries;
  directory.Rewind();
  std::string name;
  while (directory.Next(name)) {
    if (auto key = KeyOfEntry(name)) {
      entries[*key].push_back(name);
    }
  }
  return entries;
}

// Whether the file a Trash keeps at `path` is still the one that went there.
bool IsOursInTrash(platform::System& system, const std::string& path,
                   const std::optional<platform::FileStamp>& stamp) {
  const std::optional<platform::FileStamp> now =
      path.empty() || !stamp ? std::nullopt : platform::StampAt(system, path);
  return now && *now == *stamp;
}

// A map on its way back from the Trash: whole into its folder, unless a file of another has
// taken one of its names there, or its key (it would join the map); then whole into the Trash
// again. A file is known to be back by being in the folder as it was in the Trash; a .trashinfo
// a crash left behind it goes, as its restore would have removed it.
Outcome FinishRestoredMap(platform::System& system, const std::string& folder,
                          platform::Directory& directory,
                          const std::unordered_map<MapKey, std::vector<std::string>>& entries,
                          const MapFiles& map, const std::vector<platform::TrashedFile>& places,
                          Strangers& strangers, std::vector<std::string>& synced) {
  const std::vector<std::string>& names = map.names;
  std::vector<TrashedMapFile> inTrash;
  std::vector<std::string> back;
  bool clash = false;
  if (const auto key = names.empty() ? std::nullopt : KeyOfEntry(names.front())) {
    if (const auto others = entries.find(*key); others != entries.end()) {
      for (const std::string& name : others->second) {
        clash = clash || std::find(names.begin(), names.end(), name) == names.end();
      }
    }
  }
  for (std::size_t file = 0; file < names.size(); ++file) {
    const platform::TrashedFile& place = places[file];
    if (IsOursInTrash(system, place.path, map.stamps[file])) {
      // Checked again right before it is renamed back.
      platform::TrashedFile checked = place;
      checked.stamp = map.stamps[file];
      inTrash.push_back({names[file], std::move(checked)});
      clash = clash || directory.Contains(names[file]);
    } else if (IsOurs(directory, names[file], map.stamps[file])) {
      back.push_back(names[file]);
      if (!place.info.empty() && system.Status(place.info)) {
        if (auto info = system.OpenDirectory(ParentOf(place.info))) {
          info->DeleteEntry(place.info.substr(ParentOf(place.info).size() + 1));
          NoteTrashFolders({{names[file], place}}, synced);
        }
      }
    } else {
      strangers.Add(system.Status(place.path) ? ParentOf(place.path) : folder, names[file]);
    }
  }
  if (inTrash.empty()) {
    return Outcome::kDone;
  }
  NoteTrashFolders(inTrash, synced);
  if (!clash && RestoreMapFiles(system, folder, inTrash).whole) {
    return Outcome::kDone;
  }
  // Back: what of the map is in its folder now joins the rest in the Trash.
  if (back.empty()) {
    return Outcome::kWentBack;
  }
  const MapTrashing outcome = TrashMapFiles(system, folder, back);
  NoteTrashFolders(outcome.inTrash, synced);
  return outcome.whole ? Outcome::kWentBack : Outcome::kStuck;
}

// The identity an install noted for each file of a map, where it noted one.
MapFiles WrittenFiles(const JournalRecord& record, const std::vector<std::string>& names) {
  MapFiles map{names, {}};
  for (const std::string& name : names) {
    std::optional<platform::FileStamp> stamp;
    for (const auto& [written, identity] : record.written) {
      if (written == name) {
        stamp = identity;
      }
    }
    map.stamps.push_back(stamp);
  }
  return map;
}

// Removes an install's temporary folder: the files the install wrote into it, each still as it
// wrote it, then the folder, which stays, and is reported, where anything else is in it.
void RemoveStaging(platform::System& system, const std::string& path, const JournalRecord& record,
                   RecoveryReport& report) {
  if (!system.Status(path)) {
    return;
  }
  std::vector<std::string> others;
  if (auto folder = system.OpenDirectory(path)) {
    for (const auto& [name, stamp] : record.written) {
      if (IsOurs(*folder, name, stamp)) {
        folder->DeleteEntry(name);
      }
    }
    // A file the install was writing when it stopped: the same file it made, whatever it holds,
    // known by its birth where the system tells it (a new file may get the number of one
    // removed).
    for (const auto& [name, stamp] : record.made) {
      const auto now = folder->Stamp(name);
      if (now && stamp.born != 0 && now->device == stamp.device && now->number == stamp.number &&
          now->born == stamp.born) {
        folder->DeleteEntry(name);
      }
    }
    // A file it was making when it stopped, before it could note which file that was, and the
    // marker: only where it is empty, so that whoever it belongs to loses not a byte.
    std::vector<std::string> empty = record.making;
    empty.emplace_back(kStagingMarker);
    for (const std::string& name : empty) {
      if (const auto now = folder->Stamp(name); now && now->size == 0) {
        folder->DeleteEntry(name);
      }
    }
    folder->Rewind();
    std::string name;
    while (folder->Next(name)) {
      if (name != "." && name != "..") {
        others.push_back(name);
      }
    }
  }
  if (system.RemoveEmptyDirectory(path)) {
    return;
  }
  std::string line = "The temporary folder " + path + " could not be removed";
  if (!others.empty()) {
    line += "; it holds files the install did not write, or that were changed since:";
    for (const std::string& name : others) {
      line += " " + name;
    }
  }
  report.problems.push_back(line + ".");
}

// Finishes one journal's operation; false when it was left alone. `synced` gets the folders
// it changed besides the record's own.
bool Recover(platform::System& system, const JournalRecord& record, const std::string& journal,
             RecoveryReport& report, std::vector<std::string>& synced) {
  const bool hasFrom = record.operation != JournalOperation::kRestore;
  const bool hasTo =
      record.operation != JournalOperation::kDelete && record.operation != JournalOperation::kTrash;
  Folders folders;
  if (hasFrom) {
    folders.from = system.OpenDirectory(record.from);
  }
  if (hasTo) {
    folders.to = system.OpenDirectory(record.to);
  }
  if (record.operation == JournalOperation::kInstall && !folders.from) {
    // The temporary folder never came to be, or is already gone: nothing was placed from it.
    return true;
  }
  if ((hasFrom && !folders.from) || (hasTo && !folders.to)) {
    report.problems.push_back("An unfinished operation was left alone, because " +
                              (hasFrom && !folders.from ? record.from : record.to) +
                              " cannot be opened. Its journal is " + journal + ".");
    return false;
  }
  std::size_t done = 0;
  std::size_t back = 0;
  std::size_t stuck = 0;
  Strangers strangers;
  const auto entries = record.operation == JournalOperation::kRestore
                           ? EntriesByKey(*folders.to)
                           : std::unordered_map<MapKey, std::vector<std::string>>();
  for (std::size_t index = 0; index < record.maps.size(); ++index) {
    MapFiles map{record.maps[index],
                 index < record.stamps.size()
                     ? record.stamps[index]
                     : std::vector<std::optional<platform::FileStamp>>(record.maps[index].size())};
    map.stamps.resize(map.names.size());
    Outcome outcome = Outcome::kDone;
    switch (record.operation) {
      case JournalOperation::kDelete:
        outcome = FinishDeletedMap(*folders.from, map, record.from, strangers) ? Outcome::kDone
                                                                               : Outcome::kStuck;
        break;
      case JournalOperation::kTrash:
        outcome = FinishTrashedMap(system, record.from, *folders.from, map, strangers, synced)
                      ? Outcome::kDone
                      : Outcome::kStuck;
        break;
      case JournalOperation::kRestore:
        outcome = FinishRestoredMap(system, record.to, *folders.to, entries, map,
                                    record.trashed[index], strangers, synced);
        break;
      case JournalOperation::kMove:
        // A switch's last maps went the other way.
        outcome =
            index + record.back < record.maps.size()
                ? FinishMovedMap(*folders.from, *folders.to, map, record.from, record.to, strangers)
                : FinishMovedMap(*folders.to, *folders.from, map, record.to, record.from,
                                 strangers);
        break;
      case JournalOperation::kInstall: {
        // Until the install began placing, nothing of it is in the target: its maps stay in the
        // temporary folder and go with it. After, a map partly placed is completed from there,
        // or taken back into it.
        const MapFiles written = WrittenFiles(record, map.names);
        bool anyPlaced = false;
        for (std::size_t file = 0; record.placing && file < written.names.size(); ++file) {
          anyPlaced = anyPlaced || IsOurs(*folders.to, written.names[file], written.stamps[file]);
        }
        outcome = anyPlaced ? FinishMovedMap(*folders.from, *folders.to, written, record.from,
                                             record.to, strangers)
                            : Outcome::kWentBack;
        break;
      }
    }
    if (outcome == Outcome::kStuck) {
      ++stuck;
    } else if (outcome == Outcome::kWentBack) {
      ++back;
    } else {
      ++done;
    }
  }
  switch (record.operation) {
    case JournalOperation::kMove:
      report.finished.push_back(
          (record.back == 0
               ? "A move of " + Maps(record.maps.size()) + " into " + record.to
               : "A switch of " + Maps(record.maps.size() - record.back) + " into " + record.to +
                     " and " + Maps(record.back) + " into " + record.from) +
          " was finished" +
          (back > 0 ? "; " + Maps(back) + " went back, a name being taken" : std::string()) + ".");
      break;
    case JournalOperation::kDelete:
      report.finished.push_back("A deletion of " + Maps(record.maps.size()) + " in " + record.from +
                                " was finished.");
      break;
    case JournalOperation::kInstall:
      folders.from.reset();
      RemoveStaging(system, record.from, record, report);
      report.finished.push_back("An install into " + record.to + " was finished: " + Maps(done) +
                                " installed, " + Maps(back) + " taken back.");
      break;
    case JournalOperation::kTrash:
      report.finished.push_back("A move of " + Maps(record.maps.size()) + " from " + record.from +
                                " to the Trash was finished.");
      break;
    case JournalOperation::kRestore:
      report.finished.push_back(
          "A return of " + Maps(record.maps.size()) + " from the Trash into " + record.to +
          " was finished" +
          (back > 0 ? "; " + Maps(back) + " stayed in the Trash, a name being taken"
                    : std::string()) +
          ".");
      break;
  }
  if (stuck > 0) {
    report.problems.push_back(Maps(stuck) + " of that operation could not be made whole.");
  }
  strangers.Report(report);
  return true;
}

// Install folders of ours left behind without a journal, which no window at work is using: the
// marker goes, and the folder with it where nothing else is in it. Without a journal nothing
// tells which of its files the install wrote, so those stay, and the folder is reported.
void RemoveLeftoverStaging(platform::System& system, const std::string& folder,
                           const std::vector<std::string>& inUse, RecoveryReport& report) {
  auto directory = system.OpenDirectory(folder);
  if (!directory) {
    return;
  }
  std::vector<std::string> candidates;
  std::string name;
  while (directory->Next(name)) {
    if (name.starts_with(kStagingPrefix)) {
      candidates.push_back(name);
    }
  }
  directory.reset();
  for (const std::string& candidate : candidates) {
    const std::string path = platform::JoinPath(folder, candidate);
    const auto status = system.Status(path);
    if (!status || !status->isDirectory ||
        std::any_of(inUse.begin(), inUse.end(),
                    [&](const std::string& used) { return system.SameDirectory(used, path); })) {
      continue;
    }
    auto staging = system.OpenDirectory(path);
    if (!staging || !staging->Contains(std::string(kStagingMarker))) {
      continue;  // not known as ours by its name alone
    }
    std::vector<std::string> others;
    while (staging->Next(name)) {
      if (name != "." && name != ".." && name != kStagingMarker) {
        others.push_back(name);
      }
    }
    if (others.empty()) {
      staging->DeleteEntry(std::string(kStagingMarker));
      staging.reset();
      if (system.RemoveEmptyDirectory(path)) {
        report.finished.push_back("A temporary folder an interrupted install left, " + path +
                                  ", was removed.");
        continue;
      }
    }
    report.problems.push_back("A temporary folder an interrupted install left, " + path +
                              ", holds files that nothing tells for the install's; it was left "
                              "alone, to be looked through and removed by hand.");
  }
}

// The names of the journals in the state folder, and of the drafts in its writing folder.
std::vector<std::string> JournalsIn(platform::Directory* directory) {
  std::vector<std::string> journals;
  if (directory != nullptr) {
    std::string name;
    while (directory->Next(name)) {
      if (name.ends_with(kJournalExtension)) {
        journals.push_back(name);
      }
    }
  }
  std::sort(journals.begin(), journals.end());  // in the order the operations began
  return journals;
}

}  // namespace

RecoveryReport RecoverUnfinishedWork(platform::System& system,
                                     const std::vector<std::string>& mapFolders) {
  RecoveryReport report;
  const std::string state = system.StateDirectory();
  auto directory = state.empty() ? nullptr : system.OpenDirectory(state);
  // Journals cut short while being written, whose writers are gone: their operations never
  // began. A draft still held is a window's at work.
  if (auto writing = state.empty()
                         ? nullptr
                         : system.OpenDirectory(platform::JoinPath(state, kJournalWritingFolder))) {
    for (const std::string& draft : JournalsIn(writing.get())) {
      if (const auto held = writing->HoldFile(draft)) {
        writing->DeleteEntry(draft);
      }
    }
  }
  // The install folders that journals of windows at work name.
  std::vector<std::string> inUse;
  for (const std::string& name : JournalsIn(directory.get())) {
    const std::string path = platform::JoinPath(state, name);
    const std::unique_ptr<platform::HeldFile> held = directory->HoldFile(name);
    const std::optional<std::string> text = ReadWhole(system, path);
    if (!held) {
      // Held by a window at work, or gone since it was listed.
      if (text) {
        if (const auto parsed = ParseJournal(*text);
            std::holds_alternative<JournalRecord>(parsed) &&
            std::get<JournalRecord>(parsed).operation == JournalOperation::kInstall) {
          inUse.push_back(std::get<JournalRecord>(parsed).from);
        }
      }
      continue;
    }
    if (!text) {
      report.problems.push_back("The journal " + path + " cannot be read; it was left alone.");
      continue;
    }
    // An empty journal is one whose operation was done, and which could not be removed then.
    if (text->empty()) {
      directory->DeleteEntry(name);
      continue;
    }
    auto parsed = ParseJournal(*text);
    if (auto* reason = std::get_if<std::string>(&parsed)) {
      report.problems.push_back("The journal " + path + " was left alone, because " + *reason +
                                ".");
      continue;
    }
    const JournalRecord& record = std::get<JournalRecord>(parsed);
    std::vector<std::string> synced;
    if (!Recover(system, record, path, report, synced)) {
      continue;  // left alone, and reported
    }
    for (const std::string* folder : {&record.from, &record.to}) {
      if (!folder->empty()) {
        system.SyncDirectory(*folder);
      }
    }
    for (const std::string& folder : synced) {
      system.SyncDirectory(folder);
    }
    // Done: it goes, or, where it cannot, it is emptied, so that no start acts on it again.
    if (!directory->DeleteEntry(name) && !held->Empty()) {
      report.problems.push_back("The journal " + path +
                                " could not be removed or marked done: " + held->LastError() +
                                ". Remove it by hand before Vexim starts again, or it will "
                                "be acted on again.");
    }
    system.SyncDirectory(state);
  }
  for (const std::string& folder : mapFolders) {
    if (!folder.empty()) {
      RemoveLeftoverStaging(system, folder, inUse, report);
    }
  }
  return report;
}

std::string RecoveryText(const RecoveryReport& report) {
  if (report.Empty()) {
    return {};
  }
  std::string text = "Vexim was stopped in the middle of its work last time.";
  for (const std::string& line : report.finished) {
    text += "\n" + line;
  }
  for (const std::string& line : report.problems) {
    text += "\n" + line;
  }
  return text;
}

void RecoverInterruptedWork(MapFolders& folders) {
  OwnFolderWork ownWork(folders);
  const RecoveryReport report = RecoverUnfinishedWork(
      folders.system, {folders.system.AbsolutePath(folders.settings.gameDirectory),
                       folders.system.AbsolutePath(folders.settings.backupDirectory)});
  if (!report.Empty()) {
    folders.userInterface.ShowRecovery(RecoveryText(report));
  }
}

}  // namespace vexim
