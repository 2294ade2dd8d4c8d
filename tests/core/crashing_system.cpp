// SPDX-License-Identifier: GPL-3.0-or-later
#include "crashing_system.h"

#include <algorithm>

namespace vexim::testing {

namespace {

// Wraps the real platform system, folders and files so that a test can stop the program after a
// set number of disk changes and see what is left. Operations that alter the disk ask Change()
// first, then act on the wrapped object, and most leave a Pending record of what a power cut would
// undo. Syncs strike the synced file or folder from those records. When the limit is reached,
// Change() marks the system dead and, for a power cut, LoseUnsynced() takes back the records still
// waiting. From then on the wrappers refuse changes, listings and opens.
std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "/\\");
  return cut == std::string::npos || cut == 0 ? std::string("/") : path.substr(0, cut);
}

// A file being written, as the crash leaves it: each write and sync counts as a change, and
// what was written is lost to a power cut until the file is synced. For a new file and for a
// journal alike.
template <typename File>
class CrashingWrites : public File {
 public:
  // The token, not the name, ties writes to their sync, so a sync still finds its records after
  // the file was renamed. The system is held by reference and must outlive the file.
  CrashingWrites(CrashingSystem& system, std::string folder, std::string name,
                 std::unique_ptr<File> real)
      : system_(system),
        folder_(std::move(folder)),
        name_(std::move(name)),
        token_(system.NewFileToken()),
        real_(std::move(real)) {}

  bool Write(const char* data, std::size_t size) override {
    if (!system_.Change()) {
      return false;
    }
    // Noted before the real write, so data from a write that fails halfway also counts as
    // unsynced.
    system_.NoteWrite(folder_, name_, token_);
    return real_->Write(data, size);
  }
  bool Sync() override {
    if (!system_.Change()) {
      return false;
    }
    // The data reaches the disk before the sync is noted: a real fsync flushes what was
    // written, and the wrapped file writes straight through.
    const bool synced = real_->Sync();
    system_.NoteFileSync(token_);
    return synced;
  }
  std::string LastError() const override { return real_->LastError(); }

 protected:
  CrashingSystem& system_;
  std::string folder_;
  std::string name_;
  std::string token_;
  std::unique_ptr<File> real_;
};

class CrashingOutputFile final : public CrashingWrites<platform::OutputFile> {
 public:
  using CrashingWrites::CrashingWrites;
  // Closing isn't counted as a change and settles nothing: data written but not synced can still
  // be lost afterwards.
  bool Close() override { return !system_.Dead() && real_->Close(); }
};

// A journal: emptying it is a change too.
class CrashingHeldFile final : public CrashingWrites<platform::HeldFile> {
 public:
  using CrashingWrites::CrashingWrites;
  bool Empty() override { return system_.Change() && real_->Empty(); }
};

class CrashingDirectory final : public platform::Directory {
 public:
  CrashingDirectory(CrashingSystem& system, std::string path,
                    std::unique_ptr<platform::Directory> real)
      : system_(system), path_(std::move(path)), real_(std::move(real)) {}

  // Gives a move the wrapped folder of its target, so the real move runs between two real folders.
  platform::Directory& real() { return *real_; }
  const std::string& path() const { return path_; }

  void Rewind() override { real_->Rewind(); }
  // After the crash a listing simply ends; ListingFailed() is then true, which tells the caller
  // that this wasn't the real end.
  bool Next(std::string& name) override { return !system_.Dead() && real_->Next(name); }
  bool ListingFailed() const override { return system_.Dead() || real_->ListingFailed(); }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    return system_.Dead() ? nullptr : real_->OpenFile(name);
  }
  bool Contains(const std::string& name) override {
    return !system_.Dead() && real_->Contains(name);
  }
  std::optional<platform::FileStamp> Stamp(const std::string& name) override {
    return system_.Dead() ? std::nullopt : real_->Stamp(name);
  }
  std::optional<platform::FileStamp> EntriesMark() override {
    return system_.Dead() ? std::nullopt : real_->EntriesMark();
  }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    auto* other = dynamic_cast<CrashingDirectory*>(&target);
    // The target is checked first, so a folder that isn't one of these wrappers is refused without
    // using up a change.
    if (other == nullptr || !system_.Change()) {
      return false;
    }
    if (!real_->MoveEntryTo(name, other->real())) {
      return false;
    }
    // Noted only once the real move has succeeded, since undoing a move that never happened could
    // disturb another entry.
    system_.NoteRename(path_, other->path(), name);
    return true;
  }
  bool MoveEntryAs(const std::string& name, platform::Directory& target,
                   const std::string& newName) override {
    auto* other = dynamic_cast<CrashingDirectory*>(&target);
    if (other == nullptr || !system_.Change()) {
      return false;
    }
    if (!real_->MoveEntryAs(name, other->real(), newName)) {
      return false;
    }
    system_.NoteRename(path_, other->path(), name, newName);
    return true;
  }
  // A deleted file waits in the graveyard, where a power cut can find it again.
  bool DeleteEntry(const std::string& name) override {
    // Change() runs first, so trying to delete an entry that isn't there still counts as a change.
    if (!system_.Change() || !real_->Contains(name)) {
      return false;
    }
    // Only files are deleted, as on the real system.
    if (const auto status = system_.Real().Status(platform::JoinPath(path_, name));
        !status || status->isDirectory) {
      return false;
    }
    // Each deletion gets its own numbered folder, so files of the same name don't collide:
    // deleting "a" twice keeps 1/a and 2/a. The counter is shared by all systems in the process.
    static int deletions = 0;
    const std::string kept = platform::JoinPath(system_.Graveyard(), std::to_string(++deletions));
    // The graveyard is handled through the real system, so this bookkeeping is neither counted as
    // a change nor noted for undoing.
    platform::System& real = system_.Real();
    if (!real.MakeDirectory(kept)) {
      return false;
    }
    auto grave = real.OpenDirectory(kept);
    if (!grave || !real_->MoveEntryTo(name, *grave)) {
      return false;
    }
    system_.NoteDelete(path_, name, kept);
    return true;
  }
  std::unique_ptr<platform::OutputFile> CreateFile(const std::string& name) override {
    if (!system_.Change()) {
      return nullptr;
    }
    auto file = real_->CreateFile(name);
    if (!file) {
      return nullptr;
    }
    // The entry and its contents are noted apart: syncing the folder keeps the entry, syncing the
    // file keeps the data.
    system_.NoteCreate(path_, name);
    return std::make_unique<CrashingOutputFile>(system_, path_, name, std::move(file));
  }
  std::unique_ptr<platform::HeldFile> CreateHeldFile(const std::string& name) override {
    if (!system_.Change()) {
      return nullptr;
    }
    auto file = real_->CreateHeldFile(name);
    if (!file) {
      return nullptr;
    }
    system_.NoteCreate(path_, name);
    return std::make_unique<CrashingHeldFile>(system_, path_, name, std::move(file));
  }
  // Unlike CreateHeldFile, this counts no change and notes no new entry; later writes through the
  // returned file do count.
  std::unique_ptr<platform::HeldFile> HoldFile(const std::string& name) override {
    if (system_.Dead()) {
      return nullptr;
    }
    auto file = real_->HoldFile(name);
    if (!file) {
      return nullptr;
    }
    return std::make_unique<CrashingHeldFile>(system_, path_, name, std::move(file));
  }
  std::string LastError() const override { return real_->LastError(); }

 private:
  CrashingSystem& system_;
  std::string path_;
  std::unique_ptr<platform::Directory> real_;
};

// Removes a folder the program made, with the files in it, on the real system. Only ever
// inside `within` (the test's tree), and never through "." or "..", which a listing gives too.
void RemoveTree(platform::System& real, const std::string& path, const std::string& within) {
  // The added slash keeps out neighbours and the tree itself: with "/tmp/run1" as `within`, both
  // "/tmp/run10/x" and "/tmp/run1" are refused. A very short `within` is refused too, so a root
  // such as "/" can never be cleared.
  if (within.size() < 8 || !path.starts_with(within + "/") ||
      path.find("/..") != std::string::npos || path.find("/./") != std::string::npos) {
    return;
  }
  if (auto folder = real.OpenDirectory(path)) {
    // The names are gathered before anything is deleted, so the listing isn't altered while it is
    // being read.
    std::vector<std::string> names;
    std::string name;
    while (folder->Next(name)) {
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    for (const std::string& entry : names) {
      const auto status = real.Status(platform::JoinPath(path, entry));
      if (status && status->isDirectory) {
        RemoveTree(real, platform::JoinPath(path, entry), within);
      } else {
        folder->DeleteEntry(entry);
      }
    }
  }
  real.RemoveEmptyDirectory(path);
}

}  // namespace

CrashingSystem::~CrashingSystem() = default;

// Must be asked before each change, and the change dropped if it returns false. It counts
// attempts: one that then fails on the real system has still been counted.
bool CrashingSystem::Change() {
  if (crashed_) {
    return false;
  }
  // With a limit of 2, the first two calls pass and the third crashes; with 0, the first one does.
  // Without a limit it never crashes.
  if (crashAfter_ && changes_ >= *crashAfter_) {
    crashed_ = true;
    // Without a power cut the disk stays as it was, synced or not, as when only the process dies.
    if (powerCut_) {
      LoseUnsynced();
    }
    return false;
  }
  ++changes_;
  return true;
}

// Records are kept in the order of the changes, which LoseUnsynced() relies on. A record can be
// undone for as long as its unsynced list holds anything.
void CrashingSystem::Note(Pending pending) {
  // std::unique drops only neighbouring duplicates, hence the sort.
  std::sort(pending.unsynced.begin(), pending.unsynced.end());
  pending.unsynced.erase(std::unique(pending.unsynced.begin(), pending.unsynced.end()),
                         pending.unsynced.end());
  pending_.push_back(std::move(pending));
}

void CrashingSystem::NoteRename(const std::string& from, const std::string& to,
                                const std::string& name, const std::string& newName) {
  // Contents not yet synced go where the file goes.
  for (Pending& pending : pending_) {
    // If "a.tmp" was written and then renamed to "a", its contents record now names "a", the entry
    // to empty if the rename outlives the power cut.
    if (pending.kind == Pending::Kind::kContents && pending.from == from && pending.name == name) {
      pending.from = to;
      pending.name = newName.empty() ? name : newName;
    }
  }
  // A rename is one step on the disk: it stays once the folder it went into was synced.
  Note({Pending::Kind::kRename, from, to, name, newName, {to}});
}

void CrashingSystem::NoteCreate(const std::string& folder, const std::string& name) {
  Note({Pending::Kind::kCreate, folder, {}, name, {}, {folder}});
}

// Tokens share the unsynced lists with folder paths; the "file 1" form keeps them apart from
// absolute paths.
std::string CrashingSystem::NewFileToken() {
  return "file " + std::to_string(++tokens_);
}

void CrashingSystem::NoteWrite(const std::string& folder, const std::string& name,
                               const std::string& token) {
  Note({Pending::Kind::kContents, folder, {}, name, {}, {token}});
}

// Each write left its own record, so one sync settles all of them for this file, but not the
// file's entry in its folder.
void CrashingSystem::NoteFileSync(const std::string& token) {
  for (Pending& pending : pending_) {
    std::erase(pending.unsynced, token);
  }
}

bool CrashingSystem::SyncFilesIn(const std::string& path) {
  if (!Change()) {
    return false;
  }
  for (Pending& pending : pending_) {
    // Only contents are settled here; creations, renames and deletions still wait for
    // SyncDirectory().
    if (pending.kind == Pending::Kind::kContents) {
      pending.unsynced.clear();
    }
  }
  return real_.SyncFilesIn(path);
}

void CrashingSystem::NoteDelete(const std::string& folder, const std::string& name,
                                const std::string& kept) {
  Note({Pending::Kind::kDelete, folder, {}, name, kept, {folder}});
}

bool CrashingSystem::SyncDirectory(const std::string& path) {
  if (!Change()) {
    return false;
  }
  for (Pending& pending : pending_) {
    // Paths are compared as text, so a folder must be synced under the same spelling it was opened
    // with: "/t/a/" doesn't settle "/t/a".
    std::erase(pending.unsynced, path);
  }
  return real_.SyncDirectory(path);
}

bool CrashingSystem::MakeDirectory(const std::string& path) {
  if (!Change() || !real_.MakeDirectory(path)) {
    return false;
  }
  // A folder's entry lives in its parent: making "/t/run/x" is settled by syncing "/t/run", not
  // "/t/run/x".
  Note({Pending::Kind::kMakeDirectory, path, {}, {}, {}, {ParentOf(path)}});
  return true;
}

bool CrashingSystem::RemoveEmptyDirectory(const std::string& path) {
  if (!Change() || !real_.RemoveEmptyDirectory(path)) {
    return false;
  }
  Note({Pending::Kind::kRemoveDirectory, path, {}, {}, {}, {ParentOf(path)}});
  return true;
}

std::unique_ptr<platform::Directory> CrashingSystem::OpenDirectory(const std::string& path) {
  if (Dead()) {
    return nullptr;
  }
  auto real = real_.OpenDirectory(path);
  if (!real) {
    return nullptr;
  }
  // The path is kept as given, since it becomes the key in the records of this folder.
  return std::make_unique<CrashingDirectory>(*this, path, std::move(real));
}

// The last change first, so that each is taken back on the disk as it was right after it.
void CrashingSystem::LoseUnsynced() {
  // Take "a.tmp" created, written and renamed to "a", with nothing synced. The rename goes back
  // first, then "a.tmp" is emptied, then deleted. All of this uses real_, so nothing is counted
  // again.
  for (auto pending = pending_.rbegin(); pending != pending_.rend(); ++pending) {
    if (pending->unsynced.empty()) {
      continue;
    }
    switch (pending->kind) {
      case Pending::Kind::kRename: {
        auto to = real_.OpenDirectory(pending->to);
        auto from = real_.OpenDirectory(pending->from);
        const std::string named = pending->kept.empty() ? pending->name : pending->kept;
        if (to && from) {
          to->MoveEntryAs(named, *from, pending->name);
        }
        // Contents still to be lost are lost where the file is back.
        for (auto earlier = pending + 1; earlier != pending_.rend(); ++earlier) {
          if (earlier->kind == Pending::Kind::kContents && earlier->from == pending->to &&
              earlier->name == named) {
            earlier->from = pending->from;
            earlier->name = pending->name;
          }
        }
        break;
      }
      case Pending::Kind::kCreate:
        if (auto folder = real_.OpenDirectory(pending->from)) {
          folder->DeleteEntry(pending->name);
        }
        break;
      // If the folder was synced but the file wasn't, creation and rename stay and only this
      // applies: "a" is left with no data.
      case Pending::Kind::kContents:
        // The entry stays, empty: what was written never reached the disk.
        if (auto folder = real_.OpenDirectory(pending->from);
            folder && folder->Contains(pending->name) && folder->DeleteEntry(pending->name)) {
          if (auto file = folder->CreateFile(pending->name)) {
            file->Close();
          }
        }
        break;
      case Pending::Kind::kDelete: {
        auto grave = real_.OpenDirectory(pending->kept);
        auto folder = real_.OpenDirectory(pending->from);
        if (grave && folder) {
          grave->MoveEntryTo(pending->name, *folder);
        }
        break;
      }
      case Pending::Kind::kMakeDirectory:
        // The graveyard's parent serves as the test's tree. The folder goes with everything in it,
        // even files that were synced themselves.
        RemoveTree(real_, pending->from, ParentOf(graveyard_));
        break;
      case Pending::Kind::kRemoveDirectory:
        // It comes back empty; files deleted from it before its removal return afterwards, as
        // their records are older.
        real_.MakeDirectory(pending->from);
        break;
    }
  }
  pending_.clear();
}

}  // namespace vexim::testing
