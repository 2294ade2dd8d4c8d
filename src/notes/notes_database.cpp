// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notes_database.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "core/platform/platform.h"

namespace vexim {

namespace {

// Each version's migration from the one before: index 0 makes version 1 from an empty file.
// A version once released never changes; a new one is added at the end.
constexpr std::array<const char*, NotesDatabase::kSchemaVersion> kMigrations = {
    // 1: the maps by key (bytes, as the folders name them), their tags in the order given,
    // and the library's own settings.
    "CREATE TABLE maps("
    "  id INTEGER PRIMARY KEY,"
    "  key BLOB NOT NULL UNIQUE,"
    "  favourite INTEGER NOT NULL DEFAULT 0,"
    "  note TEXT NOT NULL DEFAULT '',"
    "  added INTEGER NOT NULL DEFAULT 0,"
    "  last_played INTEGER NOT NULL DEFAULT 0,"
    "  times_played INTEGER NOT NULL DEFAULT 0,"
    "  content TEXT);"
    "CREATE INDEX maps_by_content ON maps(content) WHERE content IS NOT NULL;"
    "CREATE TABLE tags("
    "  map INTEGER NOT NULL REFERENCES maps(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(map, name));"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;",
};

// How long a write waits for another window's to end before it gives up.
constexpr int kBusyTimeoutMs = 5000;

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// "library.damaged-20261218-0504.sqlite3": the file's name with the time it was put aside.
std::string DamagedName(std::string_view fileName, int attempt) {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  std::array<char, 32> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%04d%02u%02u-%02d%02d%02d", int{date.year()},
                unsigned{date.month()}, unsigned{date.day()},
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::size_t dot = fileName.rfind('.');
  std::string name(fileName.substr(0, dot));
  name += ".damaged-";
  name += stamp.data();
  if (attempt > 1) {
    name += "-" + std::to_string(attempt);
  }
  name += fileName.substr(dot);
  return name;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

class NotesDatabase::Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return ok_; }
  Statement& Bind(int at, std::int64_t value) {
    ok_ = ok_ && sqlite3_bind_int64(statement_, at, value) == SQLITE_OK;
    return *this;
  }
  Statement& Bind(int at, const std::string& text) {
    ok_ = ok_ && sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()),
                                   SQLITE_STATIC) == SQLITE_OK;
    return *this;
  }
  Statement& BindBlob(int at, const std::string& bytes) {
    ok_ = ok_ && sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()),
                                   SQLITE_STATIC) == SQLITE_OK;
    return *this;
  }
  // The next row: true while there is one. A failure ends the rows and leaves Ok() false.
  bool Step() {
    if (!ok_) {
      return false;
    }
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
      return true;
    }
    ok_ = code == SQLITE_DONE;
    return false;
  }
  // Runs a statement that gives no rows, and readies it for the next values.
  bool Run() {
    Step();
    return Reset();
  }
  bool Reset() {
    const bool ok = ok_;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return ok;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes == nullptr
               ? std::string{}
               : std::string(bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool ok_ = false;
};

// One change as one transaction: committed by Commit, rolled back where it goes out of scope
// before that.
class NotesDatabase::Transaction {
 public:
  explicit Transaction(NotesDatabase& database) : database_(database) {
    // IMMEDIATE takes the write lock at once, so that a second window waits at the start of
    // its change rather than failing in the middle of it.
    begun_ = database_.Exec("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (begun_) {
      sqlite3_exec(database_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Begun() const { return begun_; }
  bool Commit() {
    if (!begun_ || !database_.Exec("COMMIT")) {
      return false;
    }
    begun_ = false;
    return true;
  }

 private:
  NotesDatabase& database_;
  bool begun_ = false;
};

NotesDatabase::NotesDatabase(sqlite3* db) : db_(db) {}

template <typename Body>
bool NotesDatabase::Write(Body body) {
  Transaction transaction(*this);
  if (!transaction.Begun()) {
    return false;
  }
  // The body says why it failed (Fail) while the transaction is still open to roll back.
  return body() && (transaction.Commit() || Fail());
}

NotesDatabase::~NotesDatabase() {
  sqlite3_close_v2(db_);
}

std::string NotesDatabase::DefaultPath(platform::System& system) {
  // The sets' folder is the data folder's "sets": the library sits beside it.
  const std::string sets = system.SetsDirectory();
  if (sets.empty()) {
    return {};
  }
  std::string path = platform::ParentOf(sets);
  path += path.find('\\') != std::string::npos ? '\\' : '/';
  path += kFileName;
  return path;
}

bool NotesDatabase::Fail() {
  lastError_ = sqlite3_errmsg(db_);
  return false;
}

bool NotesDatabase::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    lastError_ = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }
  return true;
}

namespace {

// What came of opening one file: the connection where it is usable, else SQLite's code and
// words.
struct Attempt {
  sqlite3* db = nullptr;
  int code = SQLITE_OK;
  std::string message;
  bool newer = false;
};

Attempt Failed(sqlite3* db, int code) {
  Attempt attempt{nullptr, code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code), false};
  sqlite3_close_v2(db);
  return attempt;
}

int Run(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int UserVersion(sqlite3* db, int& version) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      version = sqlite3_column_int(statement, 0);
      code = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return code;
}

// Whether the file at `path` is there and is plainly no database: its first bytes are not an
// SQLite file's. Told before SQLite is given it, as SQLite would tidy away a write-ahead log it
// takes for an empty one on closing, and that log goes aside with the file, whole.
bool PlainlyNoDatabase(platform::System& system, const std::string& path) {
  static constexpr std::string_view kHeader{"SQLite format 3\0", 16};
  std::unique_ptr<platform::InputFile> file = system.OpenFile(path);
  if (file == nullptr) {
    return false;
  }
  std::array<char, 16> start{};
  std::size_t got = 0;
  while (got < start.size()) {
    const std::ptrdiff_t read = file->Read(start.data() + got, start.size() - got);
    if (read <= 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  // An empty file is a new database still to be made.
  return got > 0 && std::string_view(start.data(), got) != kHeader;
}

// Opens the file and brings its schema up to this program's version.
Attempt OpenFile(const std::string& path) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    return Failed(db, code);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The first statement that reads the file is the one that finds it is not a database.
  int version = 0;
  if ((code = UserVersion(db, version)) != SQLITE_OK) {
    return Failed(db, code);
  }
  if (version > NotesDatabase::kSchemaVersion) {
    Attempt attempt = Failed(db, SQLITE_OK);
    attempt.newer = true;
    return attempt;
  }
  if ((code = Run(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK ||
      (code = Run(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK ||
      (code = Run(db, "PRAGMA foreign_keys=ON")) != SQLITE_OK) {
    return Failed(db, code);
  }
  if (version == NotesDatabase::kSchemaVersion) {
    return {db, SQLITE_OK, {}, false};
  }
  // Another window may be migrating the same file: the version is read again under the lock.
  if ((code = Run(db, "BEGIN IMMEDIATE")) != SQLITE_OK ||
      (code = UserVersion(db, version)) != SQLITE_OK) {
    return Failed(db, code);
  }
  for (; version < NotesDatabase::kSchemaVersion; ++version) {
    if ((code = Run(db, kMigrations[static_cast<std::size_t>(version)])) != SQLITE_OK) {
      Run(db, "ROLLBACK");
      return Failed(db, code);
    }
  }
  const std::string setVersion =
      "PRAGMA user_version=" + std::to_string(NotesDatabase::kSchemaVersion);
  if ((code = Run(db, setVersion.c_str())) != SQLITE_OK ||
      (code = Run(db, "COMMIT")) != SQLITE_OK) {
    Run(db, "ROLLBACK");
    return Failed(db, code);
  }
  return {db, SQLITE_OK, {}, false};
}

// Moves a damaged library and its write-ahead log aside under one dated name, never over a
// file; the name it went under, nothing where it could not go.
std::optional<std::string> PutAside(platform::System& system, const std::string& path) {
  const std::string folder = platform::ParentOf(path);
  const std::string name = FileNameOf(path);
  std::unique_ptr<platform::Directory> directory = system.OpenDirectory(folder);
  if (directory == nullptr) {
    return std::nullopt;
  }
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string aside = DamagedName(name, attempt);
    if (directory->Stamp(aside) || directory->Stamp(aside + "-wal")) {
      continue;
    }
    if (!directory->MoveEntryAs(name, *directory, aside)) {
      return std::nullopt;
    }
    // The log holds the last changes of the file it belongs to: it goes with it. The shared
    // memory index is rebuilt from them, so it goes too rather than be taken for the new one's.
    for (const char* part : {"-wal", "-shm"}) {
      if (directory->Stamp(name + part)) {
        directory->MoveEntryAs(name + part, *directory, aside + part);
      }
    }
    return folder.empty() ? aside : folder + path[folder.size()] + aside;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<NotesDatabase> NotesDatabase::Open(platform::System& system,
                                                   const std::string& path, Opening& opening) {
  opening = {};
  if (path.empty()) {
    opening.message = "There is no folder for Vexim's data on this system.";
    return nullptr;
  }
  if (!platform::MakeDirectories(system, platform::ParentOf(path))) {
    const std::string why = system.LastError();
    opening.message = "Cannot make the folder " + platform::ParentOf(path) +
                      (why.empty() ? std::string(".") : ": " + why);
    return nullptr;
  }
  Attempt attempt =
      PlainlyNoDatabase(system, path) ? Failed(nullptr, SQLITE_NOTADB) : OpenFile(path);
  if (attempt.newer) {
    opening.message = "The notes in " + path +
                      " were written by a newer version of Vexim; they are left as they are.";
    return nullptr;
  }
  if (attempt.db == nullptr && IsDamage(attempt.code)) {
    const std::optional<std::string> aside = PutAside(system, path);
    if (!aside) {
      opening.message = "The notes in " + path + " are damaged (" + attempt.message +
                        "), and they could not be put aside.";
      return nullptr;
    }
    opening.movedTo = *aside;
    attempt = OpenFile(path);
    if (attempt.db != nullptr) {
      opening.outcome = Opening::Outcome::kStartedAfresh;
      return std::unique_ptr<NotesDatabase>(new NotesDatabase(attempt.db));
    }
  }
  if (attempt.db == nullptr) {
    opening.message = "Cannot open the notes in " + path + ": " + attempt.message;
    return nullptr;
  }
  opening.outcome = Opening::Outcome::kOpened;
  return std::unique_ptr<NotesDatabase>(new NotesDatabase(attempt.db));
}

std::optional<NotesDatabase::Notes> NotesDatabase::ReadAll() {
  ChangedElsewhere();  // what is read now is what later changes are measured against
  Notes notes;
  std::unordered_map<std::int64_t, MapNotes*> byId;
  Statement maps(db_,
                 "SELECT id, key, favourite, note, added, last_played, times_played FROM maps");
  while (maps.Step()) {
    MapNotes& map = notes[maps.Text(1)];
    map.favourite = maps.Int(2) != 0;
    map.note = maps.Text(3);
    map.added = maps.Int(4);
    map.lastPlayed = maps.Int(5);
    map.timesPlayed = maps.Int(6);
    byId.emplace(maps.Int(0), &map);
  }
  if (!maps.Ok()) {
    Fail();
    return std::nullopt;
  }
  Statement tags(db_, "SELECT map, name FROM tags ORDER BY rowid");
  while (tags.Step()) {
    if (const auto map = byId.find(tags.Int(0)); map != byId.end()) {
      map->second->tags.push_back(tags.Text(1));
    }
  }
  if (!tags.Ok()) {
    Fail();
    return std::nullopt;
  }
  return notes;
}

bool NotesDatabase::ChangedElsewhere() {
  Statement version(db_, "PRAGMA data_version");
  if (!version.Step()) {
    return false;
  }
  const std::int64_t now = version.Int(0);
  const bool changed = dataVersion_ != -1 && now != dataVersion_;
  dataVersion_ = now;
  return changed;
}

std::optional<std::int64_t> NotesDatabase::MapId(const std::string& key, bool create) {
  Statement find(db_, "SELECT id FROM maps WHERE key = ?");
  find.BindBlob(1, key);
  if (find.Step()) {
    return find.Int(0);
  }
  if (!find.Ok() || !create) {
    return std::nullopt;
  }
  Statement insert(db_, "INSERT INTO maps(key) VALUES(?)");
  insert.BindBlob(1, key);
  if (!insert.Run()) {
    return std::nullopt;
  }
  return sqlite3_last_insert_rowid(db_);
}

bool NotesDatabase::NoteFirstSeen(std::span<const std::pair<std::string, std::int64_t>> maps) {
  if (maps.empty()) {
    return true;
  }
  return Write([&] {
    Statement insert(db_,
                     "INSERT INTO maps(key, added) VALUES(?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET added = excluded.added WHERE added = 0");
    for (const auto& [key, added] : maps) {
      if (!insert.BindBlob(1, key).Bind(2, added).Run()) {
        return Fail();
      }
    }
    return true;
  });
}

bool NotesDatabase::NoteInstalled(std::span<const std::string> keys, std::int64_t now) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, added) VALUES(?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET added = excluded.added");
    for (const std::string& key : keys) {
      if (!upsert.BindBlob(1, key).Bind(2, now).Run()) {
        return Fail();
      }
    }
    return true;
  });
}

bool NotesDatabase::NotePlayed(const std::string& key, std::int64_t now) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, last_played, times_played) VALUES(?, ?, 1) "
                     "ON CONFLICT(key) DO UPDATE SET last_played = excluded.last_played, "
                     "times_played = times_played + 1");
    if (!upsert.BindBlob(1, key).Bind(2, now).Run()) {
      return Fail();
    }
    return true;
  });
}

bool NotesDatabase::SetFavourite(std::span<const std::string> keys, bool favourite) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, favourite) VALUES(?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET favourite = excluded.favourite");
    for (const std::string& key : keys) {
      if (!upsert.BindBlob(1, key).Bind(2, favourite ? 1 : 0).Run()) {
        return Fail();
      }
    }
    return true;
  });
}

bool NotesDatabase::ChangeTags(std::span<const std::string> keys, std::span<const std::string> add,
                               std::span<const std::string> remove) {
  return Write([&] {
    Statement drop(db_, "DELETE FROM tags WHERE map = ? AND name = ?");
    Statement insert(db_, "INSERT OR IGNORE INTO tags(map, name) VALUES(?, ?)");
    for (const std::string& key : keys) {
      const std::optional<std::int64_t> id = MapId(key, !add.empty());
      if (!id) {
        if (add.empty()) {
          continue;  // a map the library never knew has no tag to take
        }
        return Fail();
      }
      for (const std::string& tag : remove) {
        if (!drop.Bind(1, *id).Bind(2, tag).Run()) {
          return Fail();
        }
      }
      for (const std::string& tag : add) {
        if (!insert.Bind(1, *id).Bind(2, tag).Run()) {
          return Fail();
        }
      }
    }
    return true;
  });
}

bool NotesDatabase::SetNote(const std::string& key, const std::string& note) {
  return SetNote(std::span<const std::string>(&key, 1), note);
}

bool NotesDatabase::SetNote(std::span<const std::string> keys, const std::string& note) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, note) VALUES(?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET note = excluded.note");
    for (const std::string& key : keys) {
      if (!upsert.BindBlob(1, key).Bind(2, note).Run()) {
        return Fail();
      }
    }
    return true;
  });
}

bool NotesDatabase::Restore(const KeyedNotes& maps) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, favourite, note) VALUES(?, ?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET favourite = excluded.favourite, "
                     "note = excluded.note");
    Statement clear(db_, "DELETE FROM tags WHERE map = ?");
    Statement insert(db_, "INSERT OR IGNORE INTO tags(map, name) VALUES(?, ?)");
    for (const auto& [key, notes] : maps) {
      if (!upsert.BindBlob(1, key).Bind(2, notes.favourite ? 1 : 0).Bind(3, notes.note).Run()) {
        return Fail();
      }
      const std::optional<std::int64_t> id = MapId(key, true);
      if (!id || !clear.Bind(1, *id).Run()) {
        return Fail();
      }
      for (const std::string& tag : notes.tags) {
        if (!insert.Bind(1, *id).Bind(2, tag).Run()) {
          return Fail();
        }
      }
    }
    return true;
  });
}

bool NotesDatabase::AddNotes(const KeyedNotes& maps) {
  return Write([&] {
    Statement star(db_,
                   "INSERT INTO maps(key, favourite) VALUES(?, 1) "
                   "ON CONFLICT(key) DO UPDATE SET favourite = 1");
    Statement insert(db_, "INSERT OR IGNORE INTO tags(map, name) VALUES(?, ?)");
    for (const auto& [key, notes] : maps) {
      if (notes.favourite && !star.BindBlob(1, key).Run()) {
        return Fail();
      }
      if (notes.tags.empty()) {
        continue;
      }
      const std::optional<std::int64_t> id = MapId(key, true);
      if (!id) {
        return Fail();
      }
      for (const std::string& tag : notes.tags) {
        if (!insert.Bind(1, *id).Bind(2, tag).Run()) {
          return Fail();
        }
      }
    }
    return true;
  });
}

bool NotesDatabase::NoteContent(
    std::span<const std::pair<std::string, std::string>> keysAndContents) {
  return Write([&] {
    Statement upsert(db_,
                     "INSERT INTO maps(key, content) VALUES(?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET content = excluded.content");
    for (const auto& [key, content] : keysAndContents) {
      if (!upsert.BindBlob(1, key).Bind(2, content).Run()) {
        return Fail();
      }
    }
    return true;
  });
}

std::optional<std::string> NotesDatabase::KeyOfContent(const std::string& content) {
  // Of several maps of that content, the one the player kept most on.
  Statement find(db_,
                 "SELECT key FROM maps WHERE content = ? ORDER BY "
                 "(favourite OR note != '' OR EXISTS (SELECT 1 FROM tags WHERE map = maps.id)) "
                 "DESC, added DESC LIMIT 1");
  find.Bind(1, content);
  if (find.Step()) {
    return find.Text(0);
  }
  if (!find.Ok()) {
    Fail();
  }
  return std::nullopt;
}

bool NotesDatabase::CarryNotes(const std::string& from, const std::string& to) {
  return Write([&] {
    const std::optional<std::int64_t> source = MapId(from, false);
    if (!source) {
      return true;
    }
    const std::optional<std::int64_t> target = MapId(to, true);
    if (!target) {
      return Fail();
    }
    Statement own(db_,
                  "SELECT favourite OR note != '' OR EXISTS (SELECT 1 FROM tags WHERE map = ?1) "
                  "FROM maps WHERE id = ?1");
    own.Bind(1, *target);
    if (own.Step() && own.Int(0) != 0) {
      return true;  // the map has notes of its own: they stay
    }
    Statement copy(db_,
                   "UPDATE maps SET (favourite, note) = (SELECT favourite, note FROM maps "
                   "WHERE id = ?1) WHERE id = ?2");
    Statement tags(db_,
                   "INSERT OR IGNORE INTO tags(map, name) SELECT ?2, name FROM tags WHERE map = ?1 "
                   "ORDER BY rowid");
    if (!copy.Bind(1, *source).Bind(2, *target).Run() ||
        !tags.Bind(1, *source).Bind(2, *target).Run()) {
      return Fail();
    }
    return true;
  });
}

std::optional<std::string> NotesDatabase::Setting(const std::string& name) {
  Statement find(db_, "SELECT value FROM settings WHERE name = ?");
  find.Bind(1, name);
  if (find.Step()) {
    return find.Text(0);
  }
  return std::nullopt;
}

bool NotesDatabase::SetSetting(const std::string& name, const std::string& value) {
  Statement upsert(db_,
                   "INSERT INTO settings(name, value) VALUES(?, ?) "
                   "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  return upsert.Bind(1, name).Bind(2, value).Run() || Fail();
}

}  // namespace vexim
