// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/install/loose_files.h"

#include <utility>

namespace vexim {

namespace {

// How deep a given folder is followed. A link inside it may lead back up, and this stops the
// walk where the entry limit of the install would not have yet.
constexpr int kDeepestFolder = 16;

}  // namespace

// Walks the given paths and the folders among them depth first, one entry for each call of Next.
// While folders_ holds open listings, the innermost one supplies the next name; otherwise the next
// given path does. Once failure_ is set, Next gives false and Read gives -1 until Reopen clears
// it.
LooseFileSource::LooseFileSource(platform::System& system, std::vector<std::string> paths)
    : system_(system), paths_(std::move(paths)) {}

// Nothing is opened here, so this cannot fail; an unreadable path shows up in Next.
bool LooseFileSource::Reopen() {
  nextPath_ = 0;
  folders_.clear();
  current_.clear();
  currentIsFile_ = false;
  file_.reset();
  opened_ = false;
  read_ = 0;
  failure_.reset();
  return true;
}

bool LooseFileSource::Next(SourceEntry& entry) {
  file_.reset();
  opened_ = false;
  currentIsFile_ = false;
  if (failure_) {
    return false;
  }
  for (;;) {
    std::string path;
    int depth = 0;
    if (!folders_.empty()) {
      Folder& folder = folders_.back();
      std::string name;
      if (!folder.listing->Next(name)) {
        if (folder.listing->ListingFailed()) {
          failure_ = SourceFailure{SourceFailureKind::kCannotOpen, folder.path};
          return false;
        }
        folders_.pop_back();
        continue;
      }
      // "." would list the same folder again, and ".." would lead out of the given one.
      if (name == "." || name == "..") {
        continue;
      }
      path = platform::JoinPath(folder.path, name);
      // Given paths have depth 0. A folder at depth 15 is still listed; one at 16 is reported as
      // an entry but not opened.
      depth = folder.depth + 1;
    } else if (nextPath_ < paths_.size()) {
      path = paths_[nextPath_++];
    } else {
      return false;
    }

    const std::optional<platform::FileStatus> status = system_.Status(path);
    if (!status) {
      failure_ = SourceFailure{SourceFailureKind::kCannotOpen, path};
      return false;
    }
    entry.path = path;
    entry.encrypted = false;
    // The caller may pass the same entry again, so a size left from before must not remain.
    entry.declaredSize.reset();
    if (status->isRegular) {
      entry.kind = EntryKind::kFile;
      current_ = std::move(path);
      currentIsFile_ = true;
    } else if (status->isDirectory) {
      entry.kind = EntryKind::kFolder;
      if (depth < kDeepestFolder) {
        auto listing = system_.OpenDirectory(path);
        if (!listing) {
          failure_ = SourceFailure{SourceFailureKind::kCannotOpen, path};
          return false;
        }
        // The folder itself is this call's entry; its contents follow from the next call on.
        folders_.push_back({std::move(path), std::move(listing), depth});
      }
    } else {
      entry.kind = EntryKind::kSpecial;
    }
    return true;
  }
}

std::ptrdiff_t LooseFileSource::Read(char* buffer, std::size_t size) {
  if (!currentIsFile_ || failure_) {
    return failure_ ? -1 : 0;
  }
  if (!opened_) {
    // Set before the attempt, so that a file is opened at most once for each entry. A failed open
    // leaves file_ null and reads as -1 below.
    opened_ = true;
    file_ = system_.OpenFile(current_);
  }
  const std::ptrdiff_t got = file_ ? file_->Read(buffer, size) : -1;
  if (got < 0) {
    failure_ = SourceFailure{SourceFailureKind::kCannotOpen, current_};
    return -1;
  }
  read_ += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace vexim
