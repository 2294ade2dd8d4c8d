// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/kept_listing.h"

#include <limits>

#include "core/text.h"

namespace vexim {

void KeptListing::Start(std::optional<platform::FileStamp> mark) {
  mark_ = mark;
  names_.clear();
  ends_.clear();
  fileIds_.clear();
  keyHashes_.clear();
}

void KeptListing::Add(const platform::ListedEntry& entry) {
  const std::size_t dot = entry.name.rfind('.');
  if (!mark_ || dot == std::string::npos) {
    return;
  }
  // Offsets of 32 bits hold 4 GiB of names: a folder beyond that is listed again when asked.
  if (names_.size() + entry.name.size() > std::numeric_limits<std::uint32_t>::max()) {
    Start(std::nullopt);
    return;
  }
  names_ += entry.name;
  ends_.push_back(static_cast<std::uint32_t>(names_.size()));
  fileIds_.push_back(entry.fileId);
  keyHashes_.push_back(HashOfKey(std::string_view(entry.name).substr(0, dot)));
}

bool KeptListing::Holds(platform::Directory& folder) const {
  if (!mark_) {
    return false;
  }
  // The same test as the switch's: the mark holds the folder's change time.
  return folder.EntriesMark() == mark_;
}

std::uint32_t KeptListing::HashOfKey(std::string_view base) {
  // FNV-1a over the upper-cased bytes.
  std::uint32_t hash = 2166136261u;
  for (const char c : base) {
    hash ^= static_cast<unsigned char>(AsciiUpper(c));
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace vexim
