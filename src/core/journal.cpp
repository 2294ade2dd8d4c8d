// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <unordered_map>
#include <utility>

#include "core/catalogue.h"
#include "core/encoding.h"
#include "core/trash.h"

namespace vexim {

namespace {

using platform::ParentOf;

using nlohmann::json;

constexpr int kVersion = 1;
constexpr std::string_view kVersionField = "vexim-journal";
// Where a journal is written before it counts.
constexpr std::string_view kWritingFolder = "writing";

std::string_view OperationName(JournalOperation operation) {
  switch (operation) {
    case JournalOperation::kMove:
      return "move";
    case JournalOperation::kDelete:
      return "delete";
    case JournalOperation::kInstall:
      return "install";
    case JournalOperation::kTrash:
      return "trash";
    case JournalOperation::kRestore:
      return "restore";
  }
  return "move";
}

// Names and paths are bytes: valid UTF-8 is kept as text, anything else as {"hex": "..."}.
json Bytes(const std::string& bytes) {
  if (IsUtf8(bytes)) {
    return bytes;
  }
  return json{{"hex", Hex(bytes)}};
}

std::optional<std::string> BytesOf(const json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
    return FromHex(value["hex"].get<std::string>());
  }
  return std::nullopt;
}

// A name of its own for each journal; in the order the operations began.
std::string NewJournalName() {
  std::random_device random;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[64];
  std::snprintf(name, sizeof name, "operation-%016llx-%08x%s",
                static_cast<unsigned long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                random(), std::string(kJournalExtension).c_str());
  return name;
}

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

// Where the way back from the Trash finds each file of `maps`: one place for every file, each
// a path in a Trash, and its .trashinfo where it is one of the freedesktop.org Trash's (a
// journal never reaches past its folders: nothing but a Trash's own files is moved or removed).
std::optional<std::vector<std::vector<platform::TrashedFile>>> TrashedOf(
    const json& value, const std::vector<std::vector<std::string>>& maps) {
  const auto trash = value.find("trash");
  if (trash == value.end() || !trash->is_array() || trash->size() != maps.size()) {
    return std::nullopt;
  }
  std::vector<std::vector<platform::TrashedFile>> trashed;
  for (std::size_t map = 0; map < maps.size(); ++map) {
    const json& places = (*trash)[map];
    if (!places.is_array() || places.size() != maps[map].size()) {
      return std::nullopt;
    }
    std::vector<platform::TrashedFile> files;
    for (const json& place : places) {
      if (!place.is_object() || !place.contains("path") || !place.contains("info")) {
        return std::nullopt;
      }
      std::optional<std::string> path = BytesOf(place["path"]);
      std::optional<std::string> info = BytesOf(place["info"]);
      if (!path || !info || !platform::IsAbsolutePath(*path) ||
          (!info->empty() && *info != platform::TrashInfoPathOf(*path))) {
        return std::nullopt;
      }
      files.push_back({std::move(*path), std::move(*info)});
    }
    trashed.push_back(std::move(files));
  }
  return trashed;
}

}  // namespace

std::string JournalText(const JournalRecord& record) {
  json maps = json::array();
  for (const std::vector<std::string>& files : record.maps) {
    json names = json::array();
    for (const std::string& name : files) {
      names.push_back(Bytes(name));
    }
    maps.push_back(std::move(names));
  }
  json text = {{std::string(kVersionField), kVersion},
               {"operation", OperationName(record.operation)},
               {"from", Bytes(record.from)},
               {"to", Bytes(record.to)},
               {"maps", std::move(maps)}};
  if (record.operation == JournalOperation::kRestore) {
    json trash = json::array();
    for (const std::vector<platform::TrashedFile>& files : record.trashed) {
      json places = json::array();
      for (const platform::TrashedFile& file : files) {
        places.push_back({{"path", Bytes(file.path)}, {"info", Bytes(file.info)}});
      }
      trash.push_back(std::move(places));
    }
    text["trash"] = std::move(trash);
  }
  return text.dump() + "\n";
}

std::variant<JournalRecord, std::string> ParseJournal(std::string_view text) {
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return std::string("it is damaged or cut short");
  }
  const auto version = value.find(kVersionField);
  if (version == value.end() || !version->is_number_integer()) {
    return std::string("it is not a journal of this program");
  }
  if (version->get<long long>() != kVersion) {
    return std::string("it was written by another version of the program");
  }
  JournalRecord record;
  const auto operation = value.find("operation");
  if (operation == value.end() || !operation->is_string()) {
    return std::string("it names no operation");
  }
  const std::string name = operation->get<std::string>();
  if (name == "move") {
    record.operation = JournalOperation::kMove;
  } else if (name == "delete") {
    record.operation = JournalOperation::kDelete;
  } else if (name == "install") {
    record.operation = JournalOperation::kInstall;
  } else if (name == "trash") {
    record.operation = JournalOperation::kTrash;
  } else if (name == "restore") {
    record.operation = JournalOperation::kRestore;
  } else {
    return std::string("it names an operation this version does not know");
  }
  const auto from = value.find("from");
  const auto to = value.find("to");
  const auto maps = value.find("maps");
  std::optional<std::string> fromBytes = from != value.end() ? BytesOf(*from) : std::nullopt;
  std::optional<std::string> toBytes = to != value.end() ? BytesOf(*to) : std::nullopt;
  // A delete and a move to the Trash name no folder the maps go into; the way back from the
  // Trash names none they leave, each file having its own place there.
  const bool hasFrom = record.operation != JournalOperation::kRestore;
  const bool hasTo =
      record.operation != JournalOperation::kDelete && record.operation != JournalOperation::kTrash;
  if (!fromBytes || !toBytes || fromBytes->empty() != !hasFrom || (hasTo && toBytes->empty()) ||
      maps == value.end() || !maps->is_array()) {
    return std::string("it is damaged");
  }
  record.from = std::move(*fromBytes);
  record.to = std::move(*toBytes);
  for (const json& map : *maps) {
    if (!map.is_array()) {
      return std::string("it is damaged");
    }
    std::vector<std::string> files;
    for (const json& file : map) {
      std::optional<std::string> bytes = BytesOf(file);
      // Only a plain name inside the folder: a journal never reaches past its folders.
      if (!bytes || bytes->empty() || *bytes == "." || *bytes == ".." ||
          bytes->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return std::string("it is damaged");
      }
      files.push_back(std::move(*bytes));
    }
    record.maps.push_back(std::move(files));
  }
  if (record.operation == JournalOperation::kRestore) {
    std::optional<std::vector<std::vector<platform::TrashedFile>>> trashed =
        TrashedOf(value, record.maps);
    if (!trashed) {
      return std::string("it is damaged");
    }
    record.trashed = std::move(*trashed);
  }
  return record;
}

// A journal is written whole in a folder of its own first, and only then moved beside the
// others: a journal found in the state folder is always complete, and one found half written
// belongs to an operation that had not touched anything yet.
std::unique_ptr<Journal> Journal::Begin(platform::System& system, const JournalRecord& record,
                                        JournalFinisher& finisher) {
  finisher.Wait();
  const std::string folder = system.StateDirectory();
  const std::string writing = platform::JoinPath(folder, kWritingFolder);
  if (folder.empty() || !platform::MakeDirectories(system, writing)) {
    return nullptr;
  }
  auto directory = system.OpenDirectory(folder);
  auto draft = system.OpenDirectory(writing);
  if (!directory || !draft) {
    return nullptr;
  }
  std::string name = NewJournalName();
  auto file = draft->CreateFile(name);
  if (!file) {
    return nullptr;
  }
  const std::string text = JournalText(record);
  const bool written = file->Write(text.data(), text.size()) && file->Sync();
  const bool closed = file->Close();
  if (!written || !closed || !draft->MoveEntryTo(name, *directory)) {
    draft->DeleteEntry(name);
    return nullptr;
  }
  if (!system.SyncDirectory(folder)) {
    directory->DeleteEntry(name);
    return nullptr;
  }
  return std::unique_ptr<Journal>(
      new Journal(system, finisher, folder, std::move(name), record.from, record.to));
}

Journal::Journal(platform::System& system, JournalFinisher& finisher, std::string folder,
                 std::string name, std::string from, std::string to)
    : system_(system),
      finisher_(finisher),
      folder_(std::move(folder)),
      name_(std::move(name)),
      from_(std::move(from)),
      to_(std::move(to)) {}

void Journal::AlsoSync(const std::string& folder) {
  if (!folder.empty() && folder != from_ && folder != to_ &&
      std::find(alsoSynced_.begin(), alsoSynced_.end(), folder) == alsoSynced_.end()) {
    alsoSynced_.push_back(folder);
  }
}

void Journal::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  finisher_.Add([&system = system_, folder = std::move(folder_), name = std::move(name_),
                 from = std::move(from_), to = std::move(to_), also = std::move(alsoSynced_)] {
    // What the operation did must be on the disk before the journal that would repair it goes.
    if (!from.empty()) {
      system.SyncDirectory(from);
    }
    if (!to.empty()) {
      system.SyncDirectory(to);
    }
    for (const std::string& other : also) {
      system.SyncDirectory(other);
    }
    if (auto directory = system.OpenDirectory(folder)) {
      directory->DeleteEntry(name);
    }
    system.SyncDirectory(folder);
  });
}

JournalFinisher::~JournalFinisher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void JournalFinisher::SetInBackground(bool inBackground) {
  Wait();
  const std::lock_guard lock(mutex_);
  inBackground_ = inBackground;
}

void JournalFinisher::Add(std::function<void()> finish) {
  std::unique_lock lock(mutex_);
  if (!inBackground_) {
    lock.unlock();
    finish();
    return;
  }
  queue_.push_back(std::move(finish));
  // The thread starts with the first journal: a library that never writes one has none.
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Run(); });
  }
  lock.unlock();
  changed_.notify_all();
}

void JournalFinisher::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void JournalFinisher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // stopping, with nothing left to finish
    }
    std::function<void()> finish = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    finish();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

namespace {

struct Folders {
  std::unique_ptr<platform::Directory> from;
  std::unique_ptr<platform::Directory> to;
};

// Puts one map's files that are in `from` into `to`; gives false, with the map untouched,
// where one cannot go.
bool MoveWhole(platform::Directory& from, platform::Directory& to,
               const std::vector<std::string>& files) {
  std::vector<const std::string*> moved;
  for (const std::string& name : files) {
    if (!from.Contains(name)) {
      continue;
    }
    if (!from.MoveEntryTo(name, to)) {
      for (auto back = moved.rbegin(); back != moved.rend(); ++back) {
        to.MoveEntryTo(**back, from);
      }
      return false;
    }
    moved.push_back(&name);
  }
  return true;
}

// One map of a move (or of an install, whose maps leave the temporary folder): whole into
// `to` unless one of its names is taken there by another file, else whole back into `from`.
// Gives false where neither could be done.
bool FinishMovedMap(platform::Directory& from, platform::Directory& to,
                    const std::vector<std::string>& files, bool* wentBack) {
  bool anyLeft = false;
  bool clash = false;
  for (const std::string& name : files) {
    const bool inFrom = from.Contains(name);
    anyLeft = anyLeft || inFrom;
    // A name on both sides: the file in `to` is not this map's, since a map never moves onto a
    // name that is taken.
    clash = clash || (inFrom && to.Contains(name));
  }
  *wentBack = false;
  if (!anyLeft) {
    return true;
  }
  if (!clash && MoveWhole(from, to, files)) {
    return true;
  }
  // Back: the files of the map that had gone over, and only those (a name in both folders
  // stays where it is in each).
  std::vector<std::string> over;
  for (const std::string& name : files) {
    if (to.Contains(name) && !from.Contains(name)) {
      over.push_back(name);
    }
  }
  *wentBack = true;
  return MoveWhole(to, from, over);
}

// Deletes what is left of a map, its descriptor last, as a delete does.
bool FinishDeletedMap(platform::Directory& folder, const std::vector<std::string>& files) {
  bool whole = true;
  for (const bool descriptors : {false, true}) {
    for (const std::string& name : files) {
      if (HasDescriptorExtension(name) == descriptors && folder.Contains(name) &&
          !folder.DeleteEntry(name)) {
        whole = false;
      }
    }
    if (!whole) {
      return false;
    }
  }
  return true;
}

// Removes an install's temporary folder: the marker and the files the journal names, then the
// folder, which stays where anything else is in it.
bool RemoveStaging(platform::System& system, const std::string& path,
                   const std::vector<std::string>& ours) {
  const auto status = system.Status(path);
  if (!status) {
    return true;
  }
  if (auto folder = system.OpenDirectory(path)) {
    folder->DeleteEntry(std::string(kStagingMarker));
    for (const std::string& name : ours) {
      if (folder->Contains(name)) {
        folder->DeleteEntry(name);
      }
    }
  }
  return system.RemoveEmptyDirectory(path);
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
                      platform::Directory& directory, const std::vector<std::string>& files,
                      std::vector<std::string>& synced) {
  std::vector<std::string> left;
  for (const std::string& name : files) {
    if (directory.Contains(name)) {
      left.push_back(name);
    }
  }
  if (left.empty()) {
    return true;
  }
  const MapTrashing outcome = TrashMapFiles(system, folder, left);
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

// A map on its way back from the Trash: whole into its folder, unless a file of another has
// taken one of its names there, or its key (it would join the map); then whole into the Trash
// again. A file is known to be back by its place in the Trash being empty and its name in the
// folder taken; a .trashinfo a crash left behind it goes, as its restore would have removed it.
bool FinishRestoredMap(platform::System& system, const std::string& folder,
                       platform::Directory& directory,
                       const std::unordered_map<MapKey, std::vector<std::string>>& entries,
                       const std::vector<std::string>& names,
                       const std::vector<platform::TrashedFile>& places, bool* wentBack,
                       std::vector<std::string>& synced) {
  std::vector<TrashedMapFile> inTrash;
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
    if (system.Status(place.path)) {
      inTrash.push_back({names[file], place});
      clash = clash || directory.Contains(names[file]);
    } else if (!place.info.empty() && system.Status(place.info) &&
               directory.Contains(names[file])) {
      if (auto info = system.OpenDirectory(ParentOf(place.info))) {
        info->DeleteEntry(place.info.substr(ParentOf(place.info).size() + 1));
        NoteTrashFolders({{names[file], place}}, synced);
      }
    }
  }
  *wentBack = false;
  if (inTrash.empty()) {
    return true;
  }
  NoteTrashFolders(inTrash, synced);
  if (!clash && RestoreMapFiles(system, folder, inTrash).whole) {
    return true;
  }
  // Back: what of the map is in its folder now joins the rest in the Trash.
  *wentBack = true;
  std::vector<std::string> back;
  for (std::size_t file = 0; file < names.size(); ++file) {
    if (!system.Status(places[file].path) && directory.Contains(names[file])) {
      back.push_back(names[file]);
    }
  }
  if (back.empty()) {
    return true;
  }
  const MapTrashing outcome = TrashMapFiles(system, folder, back);
  NoteTrashFolders(outcome.inTrash, synced);
  return outcome.whole;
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
  std::vector<std::string> staged;
  const auto entries = record.operation == JournalOperation::kRestore
                           ? EntriesByKey(*folders.to)
                           : std::unordered_map<MapKey, std::vector<std::string>>();
  for (std::size_t map = 0; map < record.maps.size(); ++map) {
    const std::vector<std::string>& files = record.maps[map];
    bool whole = true;
    bool wentBack = false;
    if (record.operation == JournalOperation::kDelete) {
      whole = FinishDeletedMap(*folders.from, files);
    } else if (record.operation == JournalOperation::kTrash) {
      whole = FinishTrashedMap(system, record.from, *folders.from, files, synced);
    } else if (record.operation == JournalOperation::kRestore) {
      whole = FinishRestoredMap(system, record.to, *folders.to, entries, files, record.trashed[map],
                                &wentBack, synced);
    } else if (record.operation == JournalOperation::kMove) {
      whole = FinishMovedMap(*folders.from, *folders.to, files, &wentBack);
    } else {
      // An install: a map partly placed is completed from the temporary folder, or taken
      // back into it; a map not placed at all stays there, and goes with it.
      bool anyPlaced = false;
      for (const std::string& name : files) {
        anyPlaced = anyPlaced || (folders.to->Contains(name) && !folders.from->Contains(name));
      }
      if (anyPlaced) {
        whole = FinishMovedMap(*folders.from, *folders.to, files, &wentBack);
      } else {
        wentBack = true;
      }
      staged.insert(staged.end(), files.begin(), files.end());
    }
    if (!whole) {
      ++stuck;
    } else if (wentBack) {
      ++back;
    } else {
      ++done;
    }
  }
  switch (record.operation) {
    case JournalOperation::kMove:
      report.finished.push_back(
          "A move of " + Maps(record.maps.size()) + " into " + record.to + " was finished" +
          (back > 0 ? "; " + Maps(back) + " went back, a name being taken" : std::string()) + ".");
      break;
    case JournalOperation::kDelete:
      report.finished.push_back("A deletion of " + Maps(record.maps.size()) + " in " + record.from +
                                " was finished.");
      break;
    case JournalOperation::kInstall:
      folders.from.reset();
      if (!RemoveStaging(system, record.from, staged)) {
        report.problems.push_back("The temporary folder " + record.from + " could not be removed.");
      }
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
  return true;
}

// Install folders of ours left behind without a journal.
void RemoveLeftoverStaging(platform::System& system, const std::string& folder,
                           RecoveryReport& report) {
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
    if (!status || !status->isDirectory) {
      continue;
    }
    auto staging = system.OpenDirectory(path);
    if (!staging || !staging->Contains(std::string(kStagingMarker))) {
      continue;  // not known as ours by its name alone
    }
    std::vector<std::string> files;
    while (staging->Next(name)) {
      if (name != "." && name != "..") {
        files.push_back(name);
      }
    }
    staging.reset();
    if (RemoveStaging(system, path, files)) {
      report.finished.push_back("A temporary folder an interrupted install left, " + path +
                                ", was removed.");
    }
  }
}

}  // namespace

RecoveryReport RecoverUnfinishedWork(platform::System& system,
                                     const std::vector<std::string>& mapFolders) {
  RecoveryReport report;
  const std::string state = system.StateDirectory();
  std::vector<std::string> journals;
  if (!state.empty()) {
    if (auto directory = system.OpenDirectory(state)) {
      std::string name;
      while (directory->Next(name)) {
        if (name.ends_with(kJournalExtension)) {
          journals.push_back(name);
        }
      }
    }
  }
  std::sort(journals.begin(), journals.end());  // in the order the operations began
  // Journals cut short while being written: their operations never began.
  if (auto writing = state.empty()
                         ? nullptr
                         : system.OpenDirectory(platform::JoinPath(state, kWritingFolder))) {
    std::vector<std::string> drafts;
    std::string name;
    while (writing->Next(name)) {
      if (name.ends_with(kJournalExtension)) {
        drafts.push_back(name);
      }
    }
    for (const std::string& draft : drafts) {
      writing->DeleteEntry(draft);
    }
  }
  for (const std::string& name : journals) {
    const std::string path = platform::JoinPath(state, name);
    const std::optional<std::string> text = ReadWhole(system, path);
    if (!text) {
      report.problems.push_back("The journal " + path + " cannot be read; it was left alone.");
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
    if (auto directory = system.OpenDirectory(state)) {
      directory->DeleteEntry(name);
    }
    system.SyncDirectory(state);
  }
  for (const std::string& folder : mapFolders) {
    if (!folder.empty()) {
      RemoveLeftoverStaging(system, folder, report);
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

}  // namespace vexim
