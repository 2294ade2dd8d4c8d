// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/kept_listing.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/text.h"

namespace vexim {

void KeptListing::Start(std::optional<platform::FileStamp> mark) {
  mark_ = mark;
  names_.clear();
  ends_.clear();
  fileIds_.clear();
  keyHashes_.clear();
  starts_.clear();
  order_.clear();
  bucketBits_ = 0;
}

void KeptListing::MakeTable() const {
  if (!starts_.empty()) {
    return;
  }
  // One or two entries a bucket: a counting sort by the hash's top bits, which keeps each bucket in
  // listing order.
  const std::size_t entries = keyHashes_.size();
  bucketBits_ = std::clamp(static_cast<int>(std::bit_width(entries)) - 1, 0, 24);
  const std::size_t buckets = std::size_t{1} << bucketBits_;
  starts_.assign(buckets + 1, 0);
  for (const std::uint32_t hash : keyHashes_) {
    ++starts_[BucketOf(hash) + 1];
  }
  for (std::size_t bucket = 1; bucket <= buckets; ++bucket) {
    starts_[bucket] += starts_[bucket - 1];
  }
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  order_.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    order_[next[BucketOf(keyHashes_[i])]++] = static_cast<std::uint32_t>(i);
  }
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
  starts_.clear();  // made again for the entries as they are now, when next asked for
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
