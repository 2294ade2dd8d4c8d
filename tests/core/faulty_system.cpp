// SPDX-License-Identifier: GPL-3.0-or-later
#include "faulty_system.h"

#include <utility>

namespace vexim::testing {

namespace {

// A new file whose writes count as operations of their own.
class FaultyOutputFile final : public platform::OutputFile {
 public:
  FaultyOutputFile(FaultySystem& system, std::string path,
                   std::unique_ptr<platform::OutputFile> real)
      : system_(system), path_(std::move(path)), real_(std::move(real)) {}

  bool Write(const char* data, std::size_t size) override {
    // A refused write never reaches the real file, so nothing of `data` lands there.
    if (!system_.Allow(Operation::Write, "write " + path_)) {
      injected_ = true;
      return false;
    }
    // Cleared before the real write, so that LastError gives the real file's words and not those
    // of an earlier injected failure.
    injected_ = false;
    return real_->Write(data, size);
  }
  bool Close() override {
    injected_ = false;
    return real_->Close();
  }
  std::string LastError() const override {
    return injected_ ? system_.Reason() : real_->LastError();
  }

 private:
  FaultySystem& system_;
  std::string path_;
  std::unique_ptr<platform::OutputFile> real_;
  bool injected_ = false;
};

// A file opened for reading whose reads count as operations of their own.
class FaultyInputFile final : public platform::InputFile {
 public:
  FaultyInputFile(FaultySystem& system, std::string path, std::unique_ptr<platform::InputFile> real)
      : system_(system), path_(std::move(path)), real_(std::move(real)) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    // The refused read leaves the real file's position where it was.
    return system_.Allow(Operation::Read, "read " + path_) ? real_->Read(buffer, size) : -1;
  }
  bool SeekTo(std::uint64_t offset) override { return real_->SeekTo(offset); }
  std::optional<std::uint64_t> Size() override { return real_->Size(); }

 private:
  FaultySystem& system_;
  std::string path_;
  std::unique_ptr<platform::InputFile> real_;
};

std::unique_ptr<platform::InputFile> Faulty(FaultySystem& system, std::string path,
                                            std::unique_ptr<platform::InputFile> real) {
  // An open that really failed stays a null pointer, so callers see no wrapper around nothing.
  if (!real) {
    return nullptr;
  }
  return std::make_unique<FaultyInputFile>(system, std::move(path), std::move(real));
}

class FaultyDirectory final : public platform::Directory {
 public:
  FaultyDirectory(FaultySystem& system, std::string path, std::unique_ptr<platform::Directory> real)
      : system_(system), path_(std::move(path)), real_(std::move(real)) {}

  platform::Directory& real() { return *real_; }

  // A rewind opens the directory afresh; when that open fails, the directory lists nothing
  // until the next rewind, as one removed meanwhile would.
  void Rewind() override {
    // The real directory is rewound even when the open is then refused. A rewind that is allowed
    // clears `broken_` and so ends an earlier break.
    real_->Rewind();
    broken_ = !system_.Allow(Operation::FileOpen, "open " + path_);
  }
  // A failed step breaks the listing off: nothing more comes until the next rewind.
  bool Next(std::string& name) override {
    if (broken_) {
      return false;
    }
    // Counted before the real step: listing three names to the end takes four directory reads.
    // Steps after a break return above and count nothing.
    if (!system_.Allow(Operation::DirectoryRead, "read " + path_)) {
      broken_ = true;
      return false;
    }
    return real_->Next(name);
  }
  bool ListingFailed() const override { return broken_ || real_->ListingFailed(); }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    return system_.Allow(Operation::FileOpen, "open " + Entry(name))
               ? Faulty(system_, Entry(name), real_->OpenFile(name))
               : nullptr;
  }
  bool Contains(const std::string& name) override { return real_->Contains(name); }
  std::optional<platform::FileStamp> Stamp(const std::string& name) override {
    return real_->Stamp(name);
  }
  bool RefusesChanges() override {
    // Paths are compared as text, so RefuseChangesIn needs the same spelling that OpenDirectory
    // was given.
    return system_.RefusesChangesIn(path_) || real_->RefusesChanges();
  }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    // The real directory is handed the real target, not its wrapper; a target of another type is
    // passed on as it is.
    auto* other = dynamic_cast<FaultyDirectory*>(&target);
    return Allowed(Operation::Rename, "rename " + Entry(name)) &&
           real_->MoveEntryTo(name, other != nullptr ? other->real() : target);
  }
  bool MoveEntryAs(const std::string& name, platform::Directory& target,
                   const std::string& newName) override {
    auto* other = dynamic_cast<FaultyDirectory*>(&target);
    // The operation is named after the old entry, whatever `newName` is.
    return Allowed(Operation::Rename, "rename " + Entry(name)) &&
           real_->MoveEntryAs(name, other != nullptr ? other->real() : target, newName);
  }
  bool DeleteEntry(const std::string& name) override {
    // The count comes first, so an injected failure leaves the entry in place, and deleting a name
    // that does not exist still counts.
    return Allowed(Operation::Delete, "delete " + Entry(name)) && real_->DeleteEntry(name);
  }
  std::unique_ptr<platform::OutputFile> CreateFile(const std::string& name) override {
    // Making the file counts once as Create; each write through the returned wrapper then counts
    // as Write.
    if (!Allowed(Operation::Create, "create " + Entry(name))) {
      return nullptr;
    }
    auto file = real_->CreateFile(name);
    if (!file) {
      return nullptr;
    }
    return std::make_unique<FaultyOutputFile>(system_, Entry(name), std::move(file));
  }
  std::unique_ptr<platform::HeldFile> CreateHeldFile(const std::string& name) override {
    // The held file comes back unwrapped, so what is done through it is not counted here.
    return Allowed(Operation::Create, "create " + Entry(name)) ? real_->CreateHeldFile(name)
                                                               : nullptr;
  }
  std::unique_ptr<platform::HeldFile> HoldFile(const std::string& name) override {
    return real_->HoldFile(name);
  }
  std::string LastError() const override {
    return injected_ ? system_.Reason() : real_->LastError();
  }

 private:
  std::string Entry(const std::string& name) const { return path_ + "/" + name; }
  // Allow, remembering whether the failure, if any, is the injected one.
  bool Allowed(Operation kind, std::string_view what) {
    // Set anew by each operation that comes through here, so LastError speaks for the latest of
    // them.
    injected_ = !system_.Allow(kind, what);
    return !injected_;
  }

  FaultySystem& system_;
  std::string path_;
  std::unique_ptr<platform::Directory> real_;
  bool broken_ = false;
  bool injected_ = false;
};

}  // namespace

// Counts only operations of the chosen kind, and one FailAt fails just one of them: with Rename
// and 2, the first rename passes, the second fails and the third passes again. The meddling has
// its own kind and count and runs before the failure is decided, so both can fall on the same
// operation.
bool FaultySystem::Allow(Operation kind, std::string_view what) {
  if (meddle_ && kind == meddleKind_ && ++meddleCount_ == meddleAt_) {
    // `meddle_` is emptied before the call, so operations the function itself makes through this
    // system cannot start it again.
    std::exchange(meddle_, nullptr)();
  }
  // The order of the tests matters: `count_` goes up only for the right kind and while a failure
  // is set.
  if (kind != kind_ || failAt_ == 0 || ++count_ != failAt_) {
    return true;
  }
  // Kept until the next FailAt, so a test must read it before it resets the failure.
  failed_ = what;
  return false;
}

std::unique_ptr<platform::Directory> FaultySystem::OpenDirectory(const std::string& path) {
  // Opening a directory and then rewinding it makes two FileOpen operations with the same text.
  if (!Allow(Operation::FileOpen, "open " + path)) {
    return nullptr;
  }
  auto real = real_.OpenDirectory(path);
  if (!real) {
    return nullptr;
  }
  // The wrapper keeps a reference to this system, which must therefore outlive the directories and
  // files opened through it.
  return std::make_unique<FaultyDirectory>(*this, path, std::move(real));
}

std::unique_ptr<platform::InputFile> FaultySystem::OpenFile(const std::string& path) {
  // The real open runs only once the operation is allowed.
  return Allow(Operation::FileOpen, "open " + path) ? Faulty(*this, path, real_.OpenFile(path))
                                                    : nullptr;
}

}  // namespace vexim::testing
