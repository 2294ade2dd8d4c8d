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
#include "core/text.h"

namespace vexim {

namespace {

using platform::ParentOf;

using nlohmann::json;

// 2: each file with the identity it had when it was taken; notes after the first line; the
// writer's process. 3: a move whose last maps go the other way ("back"), which a reader of 2
// would move the wrong way; only such a journal is written as 3.
constexpr int kVersion = 2;
constexpr int kVersionWithBack = 3;
constexpr std::string_view kVersionField = "vexim-journal";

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
  json text = {{std::string(kVersionField), record.back > 0 ? kVersionWithBack : kVersion},
               {"operation", OperationName(record.operation)},
               {"owner", owner.value_or(record.owner)},
               {"from", Bytes(record.from)},
               {"to", Bytes(record.to)}};
  if (record.back > 0) {
    text["back"] = record.back;
  }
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
  const long long written = version->get<long long>();
  if (written != kVersion && written != kVersionWithBack) {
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
  const auto back = value.find("back");
  if ((back != value.end()) != (written == kVersionWithBack)) {
    return std::string("it is damaged");
  }
  if (back != value.end()) {
    if (record.operation != JournalOperation::kMove || !back->is_number_unsigned() ||
        back->get<std::uint64_t>() == 0 || back->get<std::uint64_t>() > maps->size()) {
      return std::string("it is damaged");
    }
    record.back = static_cast<std::size_t>(back->get<std::uint64_t>());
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
JournalKeys KeysOf(const JournalRecord& record) {
  JournalKeys keys;
  for (const std::vector<std::string>& map : record.maps) {
    for (const std::string& name : map) {
      std::optional<MapKey> key = KeyOfEntry(name);
      if (!key) {
        key = name;
        UpperCaseInPlace(*key);
      }
      keys.insert(std::move(*key));
    }
  }
  return keys;
}

std::unique_ptr<Journal> Journal::Begin(platform::System& system, const JournalRecord& record,
                                        JournalFinisher& finisher) {
  auto keys = std::make_shared<const JournalKeys>(KeysOf(record));
  finisher.WaitForKeys(*keys);
  const std::string folder = system.StateDirectory();
  const std::string writing = platform::JoinPath(folder, kJournalWritingFolder);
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
                                              std::move(file), record.from, record.to,
                                              std::move(keys)));
}

Journal::Journal(platform::System& system, JournalFinisher& finisher, std::string folder,
                 std::string name, std::shared_ptr<platform::HeldFile> file, std::string from,
                 std::string to, std::shared_ptr<const JournalKeys> keys)
    : system_(system),
      finisher_(finisher),
      folder_(std::move(folder)),
      name_(std::move(name)),
      file_(std::move(file)),
      from_(std::move(from)),
      to_(std::move(to)),
      keys_(std::move(keys)) {}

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
  finisher_.Add(
      [&system = system_, folder = std::move(folder_), name = std::move(name_),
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
      },
      std::move(keys_));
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

void JournalFinisher::Add(std::function<void()> finish, std::shared_ptr<const JournalKeys> keys) {
  std::unique_lock lock(mutex_);
  if (!inBackground_) {
    lock.unlock();
    finish();
    return;
  }
  queue_.push_back({std::move(finish), std::move(keys)});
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

bool JournalFinisher::Overlaps(const JournalKeys& keys) const {
  const auto shares = [&keys](const std::shared_ptr<const JournalKeys>& pending) {
    if (!pending) {
      return true;
    }
    const JournalKeys& smaller = pending->size() < keys.size() ? *pending : keys;
    const JournalKeys& larger = &smaller == &keys ? *pending : keys;
    return std::any_of(smaller.begin(), smaller.end(),
                       [&larger](const std::string& key) { return larger.contains(key); });
  };
  return (running_ && shares(runningKeys_)) ||
         std::any_of(queue_.begin(), queue_.end(),
                     [&shares](const Pending& pending) { return shares(pending.keys); });
}

void JournalFinisher::WaitForKeys(const JournalKeys& keys) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !Overlaps(keys); });
}

void JournalFinisher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // stopping, with nothing left to finish
    }
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    runningKeys_ = std::move(next.keys);
    lock.unlock();
    next.finish();
    lock.lock();
    running_ = false;
    runningKeys_.reset();
    changed_.notify_all();
  }
}

}  // namespace vexim
