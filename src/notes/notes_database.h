// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The player's notes on maps, kept in one SQLite file in Vexim's data folder (library.sqlite3),
// never in the map folders. Every change is one transaction; the file is in WAL mode with a
// busy timeout, so two windows of the program can read and write it at once. The schema
// carries its version (PRAGMA user_version), and each version has the one migration that
// leads to it from the version before.
//
// A file SQLite takes for damaged is moved aside under a dated name and a new one is started;
// a file that cannot be opened at all leaves the program without notes, never without its
// maps: whoever opens it goes on with nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/notes/map_notes.h"

struct sqlite3;

namespace vexim {

namespace platform {
class System;
}

class NotesDatabase {
 public:
  // The version of the schema this program writes; a file of a newer one is left alone.
  static constexpr int kSchemaVersion = 1;
  static constexpr std::string_view kFileName = "library.sqlite3";

  struct Opening {
    enum class Outcome {
      kOpened,
      kStartedAfresh,  // the old file was damaged and is kept under `movedTo`
      kUnavailable,    // no notes this run: `message` says why
    };
    Outcome outcome = Outcome::kUnavailable;
    std::string movedTo;
    std::string message;
  };

  // Opens the library at `path`, made with its folder where missing. Nothing where it cannot
  // be had; `opening` says what happened either way.
  static std::unique_ptr<NotesDatabase> Open(platform::System& system, const std::string& path,
                                             Opening& opening);
  // The library's place in the data folder; empty where the system keeps no data folder.
  static std::string DefaultPath(platform::System& system);

  ~NotesDatabase();
  NotesDatabase(const NotesDatabase&) = delete;
  NotesDatabase& operator=(const NotesDatabase&) = delete;

  using Notes = std::unordered_map<std::string, MapNotes>;
  using KeyedNotes = std::vector<std::pair<std::string, MapNotes>>;

  // Every map the library knows, by key.
  std::optional<Notes> ReadAll();
  // Whether another connection (another window) wrote since this one last looked.
  bool ChangedElsewhere();

  // The maps not known yet get their date of coming: INSERT, never touching one known.
  bool NoteFirstSeen(std::span<const std::pair<std::string, std::int64_t>> maps);
  // The map was installed now: its date of coming is now, though it was known before (a map
  // installed again came again).
  bool NoteInstalled(std::span<const std::string> keys, std::int64_t now);
  bool NotePlayed(const std::string& key, std::int64_t now);

  bool SetFavourite(std::span<const std::string> keys, bool favourite);
  // Adds `add` to every map and takes `remove` from every map, ASCII letter case aside.
  bool ChangeTags(std::span<const std::string> keys, std::span<const std::string> add,
                  std::span<const std::string> remove);
  bool SetNote(const std::string& key, const std::string& note);
  bool SetNote(std::span<const std::string> keys, const std::string& note);
  // Gives each map exactly the favourite, tags and note given; its dates stay.
  bool Restore(const KeyedNotes& maps);
  // Adds to each map the tags given (ASCII letter case aside, after its own) and the star where
  // it is given, all in one transaction; takes nothing away, and the note and dates stay.
  bool AddNotes(const KeyedNotes& maps);

  // Where a map's content is known (the fingerprint of its files), the library keeps it, so
  // that a map that comes back under another name finds its notes.
  bool NoteContent(std::span<const std::pair<std::string, std::string>> keysAndContents);
  // The key of a map known by this content, nothing where none is.
  std::optional<std::string> KeyOfContent(const std::string& content);
  // Gives `to` the favourite, tags and note of `from` where `to` has none of its own.
  bool CarryNotes(const std::string& from, const std::string& to);

  // The library's own settings (the list order chosen in View).
  std::optional<std::string> Setting(const std::string& name);
  bool SetSetting(const std::string& name, const std::string& value);

  // Why the last call that said false failed, in SQLite's words.
  const std::string& LastError() const { return lastError_; }

 private:
  explicit NotesDatabase(sqlite3* db);

  class Statement;
  class Transaction;

  // Runs `body` as one transaction, committed where it says true.
  template <typename Body>
  bool Write(Body body);
  bool Fail();
  bool Exec(const char* sql);
  std::optional<std::int64_t> MapId(const std::string& key, bool create);

  sqlite3* db_;
  std::int64_t dataVersion_ = -1;
  std::string lastError_;
};

}  // namespace vexim
