// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file system on which the program stops dead: wraps the real one, lets the first k changes
// to the disk through, and from the next one on nothing reaches the disk any more: every call
// fails without touching anything, so that the disk stays as a crash or a kill at that point
// would have left it, whatever the program still tries. In its power-cut form, the crash also
// takes back every change that no sync had yet made durable, the last first, as a file system
// may lose them when the power goes: a rename or a new entry counts once the folder it went
// into was synced, a deletion once its folder was, a file's contents once the file was.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "forwarding_system.h"

namespace vexim::testing {

class CrashingSystem final : public ForwardingSystem {
 public:
  // `state` is the state folder the program is given; `graveyard` a folder of the test's where
  // deleted files wait, so that a power cut can bring them back.
  CrashingSystem(platform::System& real, std::string state, std::string graveyard)
      : ForwardingSystem(real), state_(std::move(state)), graveyard_(std::move(graveyard)) {}
  ~CrashingSystem() override;

  // Lets `changes` changes through, then crashes at the next; nothing means never.
  void CrashAfter(std::optional<int> changes, bool powerCut = false) {
    crashAfter_ = changes;
    powerCut_ = powerCut;
  }
  int Changes() const { return changes_; }
  bool Crashed() const { return crashed_; }

  // Counts a change; false from the crash point on.
  bool Change();
  bool Dead() const { return crashed_; }

  // What a power cut takes back, noted as the changes are made.
  // A rename from one folder to another; `newName` where the entry took a name of its own there.
  void NoteRename(const std::string& from, const std::string& to, const std::string& name,
                  const std::string& newName = {});
  void NoteCreate(const std::string& folder, const std::string& name);
  // A file's contents are known by a token of the file's own, as it may be renamed before it is
  // synced: what a rename carries into place is lost with the rest.
  std::string NewFileToken();
  void NoteWrite(const std::string& folder, const std::string& name, const std::string& token);
  void NoteFileSync(const std::string& token);
  void NoteDelete(const std::string& folder, const std::string& name, const std::string& kept);
  const std::string& Graveyard() const { return graveyard_; }

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& path) override {
    return Dead() ? nullptr : real_.OpenFile(path);
  }
  std::optional<platform::FileStatus> Status(const std::string& path) override {
    return Dead() ? std::nullopt : real_.Status(path);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents) override {
    return Change() && real_.ReplaceFile(path, contents);
  }
  bool MakeDirectory(const std::string& path) override;
  bool RemoveEmptyDirectory(const std::string& path) override;
  std::string StateDirectory() override { return state_; }
  bool SyncDirectory(const std::string& path) override;
  // Every file's contents count as synced: the real call syncs the whole file system.
  bool SyncFilesIn(const std::string& path) override;

 private:
  // One change a power cut may take back, with the folders that must be synced before it
  // stays.
  struct Pending {
    enum class Kind { kRename, kCreate, kContents, kDelete, kMakeDirectory, kRemoveDirectory };
    Kind kind;
    std::string from;  // the folder (kRename: the one the entry left)
    std::string to;    // kRename: the folder it went to
    std::string name;  // the entry's name (kDelete: where it waits in the graveyard: `kept`)
    // kContents: the file's token; its `from` and `name` follow it through renames.
    std::string kept;                   // kRename: its name in `to`, where it differs
    std::vector<std::string> unsynced;  // folders (or, for kContents, the file) still to sync
  };
  void Note(Pending pending);
  void LoseUnsynced();

  std::string state_;
  std::string graveyard_;
  std::optional<int> crashAfter_;
  bool powerCut_ = false;
  int changes_ = 0;
  int tokens_ = 0;
  bool crashed_ = false;
  std::vector<Pending> pending_;
};

}  // namespace vexim::testing
