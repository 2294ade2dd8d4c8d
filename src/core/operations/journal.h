// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The journal of an operation under way. A move, a delete, an install, a move to the Trash or
// the way back from it renames or removes several files for each map; a crash, a kill or a power
// cut between two of them would leave a map split between the folders. Before the first file is
// touched, the whole operation (its maps, their files with the identity each had, the folders and
// the direction) is written to one small file in the user's state folder and synced; once every
// map is done and the folders are synced, the file goes. The window that writes it holds it until
// then. A journal found at the next start and held by no one is finished from what it says, so
// that every map is whole on one side again, touching only the files it names as they were.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/platform/platform.h"

namespace vexim {

enum class JournalOperation { kMove, kDelete, kInstall, kTrash, kRestore };

struct JournalRecord {
  JournalOperation operation = JournalOperation::kMove;
  // A move: the folder the maps leave. A delete: the folder they are deleted from. An install:
  // the install's temporary folder, which its files leave. A move to the Trash: the folder the
  // maps leave for it. Empty for the way back from the Trash.
  std::string from;
  // A move or an install: the folder the maps go into. The way back from the Trash: the folder
  // the maps come back to. Empty for a delete and a move to the Trash.
  std::string to;
  // Each map's files, by their names on disk.
  std::vector<std::vector<std::string>> maps;
  // The way back from the Trash: where the Trash keeps each file of `maps`, in the same order.
  // Empty for every other operation.
  std::vector<std::vector<platform::TrashedFile>> trashed{};
  // The identity each file of `maps` had when the operation took it, in the same order (for the
  // way back from the Trash: the file in the Trash). A file without one is never touched by the
  // recovery. Empty for an install, whose files have no identity before it writes them: those
  // are noted as they are written (`written`).
  std::vector<std::vector<std::optional<platform::FileStamp>>> stamps{};
  // An install, as its later lines note it: the files it was about to make in its temporary
  // folder, before it could tell which file each would be; the files it made, each with its
  // identity then (a file keeps its device, number and birth while it is written); the files it
  // wrote whole, the marker among them, with their identity then; and whether it had begun
  // putting them in place.
  std::vector<std::string> making{};
  std::vector<std::pair<std::string, platform::FileStamp>> made{};
  std::vector<std::pair<std::string, platform::FileStamp>> written{};
  bool placing = false;
  // The process that wrote the journal, as the system numbers it; for the messages only.
  std::int64_t owner = 0;
  // A move that switches maps between its folders: how many of the last of `maps` go the other
  // way, from `to` into `from`. None for every other operation.
  std::size_t back = 0;
};

// The journal's text, and the record read back from it; a text that cannot be read whole gives
// the reason instead. The text is a first line with the record, then a line for each note added
// while the operation runs (what an install wrote, and when it began placing); a last line cut
// short by a crash is no note. An empty text is a journal whose operation is done. `owner`, where
// given, names the writer in place of the record's.
std::string JournalText(const JournalRecord& record,
                        std::optional<std::int64_t> owner = std::nullopt);
std::variant<JournalRecord, std::string> ParseJournal(std::string_view text);

// The file name every journal ends with, in the state folder.
inline constexpr std::string_view kJournalExtension = ".journal";

// The keys of the files a journal names (each name's part before its last dot, A to Z
// upper-cased; the whole name where it has no dot): two operations whose keys differ touch no
// file of the other's maps, and their recoveries may come in either order.
using JournalKeys = std::unordered_set<std::string>;
JournalKeys KeysOf(const JournalRecord& record);

// Finishes journals: syncs an operation's folders, then removes its journal. Syncing a folder
// that tens of thousands of renames have just changed takes tens of milliseconds, which the
// player need not wait for: in the background, an operation returns once its files are where
// they go, and a thread of the finisher's own makes them durable after it. The journal stays
// until then, so a crash in between finds it, with its operation already done. A journal that
// names a map of one still unfinished is begun only once that one is finished, so that recovery
// never has two operations on one map to set in order; one of other maps need not wait (a set's
// maps going out, then its maps coming in).
class JournalFinisher {
 public:
  // In the background or at once, on the thread that finishes the operation.
  explicit JournalFinisher(bool inBackground = false) : inBackground_(inBackground) {}
  JournalFinisher(const JournalFinisher&) = delete;
  JournalFinisher& operator=(const JournalFinisher&) = delete;
  // Finishes every journal handed over before it goes.
  ~JournalFinisher();

  void SetInBackground(bool inBackground);
  // Runs `finish` at once, or queues it for the finisher's thread. `keys` are those of the
  // journal it finishes; without them it is taken to touch every map.
  void Add(std::function<void()> finish,
           std::shared_ptr<const JournalKeys> keys = std::shared_ptr<const JournalKeys>());
  // Returns once every journal handed over so far is finished.
  void Wait();
  // Returns once no journal handed over and not yet finished names any of `keys`.
  void WaitForKeys(const JournalKeys& keys);

 private:
  struct Pending {
    std::function<void()> finish;
    std::shared_ptr<const JournalKeys> keys;  // null: every map
  };
  void Run();
  bool Overlaps(const JournalKeys& keys) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> queue_;
  // A finish taken off the queue and under way, and the keys of its journal.
  bool running_ = false;
  std::shared_ptr<const JournalKeys> runningKeys_;
  bool stopping_ = false;
  bool inBackground_;
  std::thread thread_;
};

// One operation's journal, written by Begin and removed by Finish (or when it is destroyed,
// as an operation returns): a journal stays only where the program stopped dead.
class Journal {
 public:
  // Writes `record` durably into the system's state folder, making the folder where needed,
  // once every journal `finisher` was given is finished. Nothing where the system has no state
  // folder or it cannot be written: the operation then goes on as it always did, without one.
  static std::unique_ptr<Journal> Begin(platform::System& system, const JournalRecord& record,
                                        JournalFinisher& finisher);

  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal() { Finish(); }

  // A folder the operation changed besides the record's own (a Trash's), which Finish syncs
  // too.
  void AlsoSync(const std::string& folder);

  // An install: a file it is about to make in its temporary folder, the file made, and the same
  // file once written whole, each with its identity then. The last is written with the next
  // note. Not synced on their own: a note lost to a power cut leaves that file where it is.
  void NoteMaking(const std::string& name);
  void NoteMade(const std::string& name, const platform::FileStamp& stamp);
  void NoteWritten(const std::string& name, const platform::FileStamp& stamp);
  // An install: every file is written and durable, and they begin to go into place. Durable
  // before this returns; false where it could not be made so (nothing must then be placed).
  bool NotePlacing();

  // Has the finisher sync the record's folders, then remove the journal (or, where it cannot be
  // removed, empty it, which marks its operation done), then let go of it.
  void Finish();

 private:
  Journal(platform::System& system, JournalFinisher& finisher, std::string folder, std::string name,
          std::shared_ptr<platform::HeldFile> file, std::string from, std::string to,
          std::shared_ptr<const JournalKeys> keys);

  platform::System& system_;
  JournalFinisher& finisher_;
  std::string folder_;
  std::string name_;
  // Held from its making to its removal: no other window takes it for one left behind.
  std::shared_ptr<platform::HeldFile> file_;
  // The record's folders, which Finish syncs; its maps are not needed once it is written.
  std::string from_;
  std::string to_;
  std::vector<std::string> alsoSynced_;
  std::shared_ptr<const JournalKeys> keys_;
  bool finished_ = false;
  // Notes not yet written.
  std::string notes_;

  bool FlushNotes();
};

// Where, in the journals' folder, a journal is written before it counts.
inline constexpr std::string_view kJournalWritingFolder = "writing";

// An install's temporary folder: its name begins with this, and it holds the marker file
// below, which no map's file can be named like (it has no key), from the moment it is made.
inline constexpr std::string_view kStagingPrefix = "vexim-install-";
inline constexpr std::string_view kStagingMarker = ".vexim-install";

}  // namespace vexim
