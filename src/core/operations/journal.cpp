// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <unordered_map>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/encoding.h"
#include "core/operations/trash.h"

namespace vexim {

namespace {

using platform::ParentOf;

using nlohmann::json;

// 2: each file with the identity it had when it was taken; notes after the first line; the
// writer's process.
constexpr int kVersion = 2;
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

// A name as Bytes gives it, written straight where it is plain ASCII with nothing to escape.
void AppendName(std::string& out, const std::string& name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
  });
  if (plain) {
    out += '"';
    out += name;
    out += '"';
  } else {
    out += Bytes(name).dump();
  }
}

// A file with its identity: [name, device, number, size, modified, changed, born].
void AppendFileWithStamp(std::string& out, const std::string& name,
                         const platform::FileStamp& stamp) {
  out += '[';
  AppendName(out, name);
  char number[24];
  const auto append = [&](auto value) {
    out += ',';
    out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
  };
  append(stamp.device);
  append(stamp.number);
  append(stamp.size);
  append(stamp.modified);
  append(stamp.changed);
  append(stamp.born);
  out += ']';
}

// A note of a file with its identity, on a line of its own: {"made": [...]}.
void AppendNote(std::string& out, std::string_view what, const std::string& name,
                const platform::FileStamp& stamp) {
  out += "{\"";
  out += what;
  out += "\":";
  AppendFileWithStamp(out, name, stamp);
  out += "}\n";
}

// A file as AppendFileWithStamp wrote it, or a bare name; false where it is neither.
bool FileOf(const json& value, std::string& name, std::optional<platform::FileStamp>& stamp) {
  stamp.reset();
  if (!value.is_array()) {
    std::optional<std::string> bytes = BytesOf(value);
    if (!bytes) {
      return false;
    }
    name = std::move(*bytes);
    return true;
  }
  if (value.size() != 7 || !value[1].is_number_unsigned() || !value[2].is_number_unsigned() ||
      !value[3].is_number_unsigned() || !value[4].is_number_integer() ||
      !value[5].is_number_integer() || !value[6].is_number_integer()) {
    return false;
  }
  std::optional<std::string> bytes = BytesOf(value[0]);
  if (!bytes) {
    return false;
  }
  name = std::move(*bytes);
  stamp = platform::FileStamp{value[1].get<std::uint64_t>(), value[2].get<std::uint64_t>(),
                              value[3].get<std::uint64_t>(), value[4].get<std::int64_t>(),
                              value[5].get<std::int64_t>(),  value[6].get<std::int64_t>()};
  return true;
}

// Only a plain name inside the folder: a journal never reaches past its folders.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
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

std::string JournalText(const JournalRecord& record, std::optional<std::int64_t> owner) {
  json text = {{std::string(kVersionField), kVersion},
               {"operation", OperationName(record.operation)},
               {"owner", owner.value_or(record.owner)},
               {"from", Bytes(record.from)},
               {"to", Bytes(record.to)}};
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
  // The maps are written by hand: a move of thousands of maps waits for its journal, and a
  // tree of JSON values for every file would cost it more than its renames.
  std::string out = text.dump();
  out.pop_back();  // the closing brace
  std::size_t files = 0;
  for (const std::vector<std::string>& map : record.maps) {
    files += map.size();
  }
  out.reserve(out.size() + files * 112);
  out += R"(,"maps":[)";
  for (std::size_t map = 0; map < record.maps.size(); ++map) {
    const std::vector<std::string>& files = record.maps[map];
    const auto* stamps = map < record.stamps.size() ? &record.stamps[map] : nullptr;
    out += map == 0 ? "[" : ",[";
    for (std::size_t file = 0; file < files.size(); ++file) {
      if (file > 0) {
        out += ',';
      }
      if (stamps != nullptr && file < stamps->size() && (*stamps)[file]) {
        AppendFileWithStamp(out, files[file], *(*stamps)[file]);
      } else {
        AppendName(out, files[file]);
      }
    }
    out += ']';
  }
  out += "]}\n";
  return out;
}

std::variant<JournalRecord, std::string> ParseJournal(std::string_view whole) {
  const std::size_t firstEnd = whole.find('\n');
  const std::string_view text = whole.substr(0, firstEnd);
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
  if (const auto owner = value.find("owner"); owner != value.end() && owner->is_number_integer()) {
    record.owner = owner->get<std::int64_t>();
  }
  for (const json& map : *maps) {
    if (!map.is_array()) {
      return std::string("it is damaged");
    }
    std::vector<std::string> files;
    std::vector<std::optional<platform::FileStamp>> stamps;
    for (const json& file : map) {
      std::string name;
      std::optional<platform::FileStamp> stamp;
      if (!FileOf(file, name, stamp) || !IsPlainName(name)) {
        return std::string("it is damaged");
      }
      files.push_back(std::move(name));
      stamps.push_back(stamp);
    }
    record.maps.push_back(std::move(files));
    record.stamps.push_back(std::move(stamps));
  }
  // The notes, each on a line of its own. Only the last can have been cut short, by a crash
  // while it was written; nothing stands on it.
  std::size_t at = firstEnd == std::string_view::npos ? whole.size() : firstEnd + 1;
  while (at < whole.size()) {
    const std::size_t end = whole.find('\n', at);
    if (end == std::string_view::npos) {
      break;
    }
    const json note = json::parse(whole.substr(at, end - at), nullptr, false);
    at = end + 1;
    if (!note.is_object()) {
      return std::string("it is damaged");
    }
    const auto making = note.find("making");
    const auto made = note.find("made");
    const auto wrote = note.find("wrote");
    if (making != note.end()) {
      std::optional<std::string> name = BytesOf(*making);
      if (!name || !IsPlainName(*name)) {
        return std::string("it is damaged");
      }
      record.making.push_back(std::move(*name));
    } else if (made != note.end() || wrote != note.end()) {
      std::string name;
      std::optional<platform::FileStamp> stamp;
      if (!FileOf(made != note.end() ? *made : *wrote, name, stamp) || !stamp ||
          !IsPlainName(name)) {
        return std::string("it is damaged");
      }
      (made != note.end() ? record.made : record.written).emplace_back(std::move(name), *stamp);
    } else if (note.contains("placing")) {
      record.placing = true;
    } else {
      return std::string("it is damaged");
    }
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
// belongs to an operation that had not touched anything yet. It is held from its making, so
// that no other window takes it for one left behind, even while it is being written.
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
  std::shared_ptr<platform::HeldFile> file = draft->CreateHeldFile(name);
  if (!file) {
    return nullptr;
  }
  const std::string text = JournalText(record, platform::CurrentProcessId());
  if (!file->Write(text.data(), text.size()) || !file->Sync() ||
      !draft->MoveEntryTo(name, *directory)) {
    draft->DeleteEntry(name);
    return nullptr;
  }
  if (!system.SyncDirectory(folder)) {
    directory->DeleteEntry(name);
    return nullptr;
  }
  return std::unique_ptr<Journal>(new Journal(system, finisher, folder, std::move(name),
                                              std::move(file), record.from, record.to));
}

Journal::Journal(platform::System& system, JournalFinisher& finisher, std::string folder,
                 std::string name, std::shared_ptr<platform::HeldFile> file, std::string from,
                 std::string to)
    : system_(system),
      finisher_(finisher),
      folder_(std::move(folder)),
      name_(std::move(name)),
      file_(std::move(file)),
      from_(std::move(from)),
      to_(std::move(to)) {}

void Journal::AlsoSync(const std::string& folder) {
  if (!folder.empty() && folder != from_ && folder != to_ &&
      std::find(alsoSynced_.begin(), alsoSynced_.end(), folder) == alsoSynced_.end()) {
    alsoSynced_.push_back(folder);
  }
}

bool Journal::FlushNotes() {
  const bool written = file_ && file_->Write(notes_.data(), notes_.size());
  notes_.clear();
  return written;
}

void Journal::NoteMaking(const std::string& name) {
  notes_ += json{{"making", Bytes(name)}}.dump() + "\n";
  FlushNotes();
}

void Journal::NoteMade(const std::string& name, const platform::FileStamp& stamp) {
  AppendNote(notes_, "made", name, stamp);
  FlushNotes();
}

void Journal::NoteWritten(const std::string& name, const platform::FileStamp& stamp) {
  AppendNote(notes_, "wrote", name, stamp);
}

bool Journal::NotePlacing() {
  notes_ += json{{"placing", true}}.dump() + "\n";
  return FlushNotes() && file_->Sync();
}

void Journal::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  finisher_.Add([&system = system_, folder = std::move(folder_), name = std::move(name_),
                 file = std::move(file_), from = std::move(from_), to = std::move(to_),
                 also = std::move(alsoSynced_)] {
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
    // A journal that cannot go is emptied instead: an empty journal is one whose operation is
    // done, which no start acts on again.
    auto directory = system.OpenDirectory(folder);
    if (!directory || !directory->DeleteEntry(name)) {
      file->Empty();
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
        outcome =
            FinishMovedMap(*folders.from, *folders.to, map, record.from, record.to, strangers);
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
          "A move of " + Maps(record.maps.size()) + " into " + record.to + " was finished" +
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
                         : system.OpenDirectory(platform::JoinPath(state, kWritingFolder))) {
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

}  // namespace vexim
