// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder's entries as the last scan listed them, kept beside its lists: the files of a few
// maps can then be told without listing tens of thousands of entries again, for as long as the
// folder's entries mark says that none came, went or was renamed since.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/platform.h"

namespace vexim {

class KeptListing {
 public:
  // Forgets what was kept. `mark` is the folder's entries mark, taken before the listing whose
  // entries Add is given; without one, nothing kept is ever used.
  void Start(std::optional<platform::FileStamp> mark);
  // Keeps an entry of the listing; one without a dot belongs to no map and is passed over.
  void Add(const platform::ListedEntry& entry);

  // Whether the kept entries are still the folder's: its entries mark now is the one taken
  // before they were listed.
  bool Holds(platform::Directory& folder) const;

  std::size_t Size() const { return fileIds_.size(); }
  std::string_view Name(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(names_).substr(begin, ends_[i] - begin);
  }
  std::uint64_t FileId(std::size_t i) const { return fileIds_[i]; }
  // The hash of the entry's key; entries of one key have one hash.
  std::uint32_t KeyHash(std::size_t i) const { return keyHashes_[i]; }

  // Calls `visit(i)` for each entry whose key has the hash `hash` (and a few others), in
  // listing order: the entries of a few keys without a pass over 150,000. The table it looks
  // them up in is made at the first call after a listing, and costs 8 bytes an entry.
  template <typename Visit>
  void ForEachOfKeyHash(std::uint32_t hash, Visit visit) const {
    MakeTable();
    const std::uint32_t bucket = BucketOf(hash);
    for (std::uint32_t at = starts_[bucket]; at < starts_[bucket + 1]; ++at) {
      if (keyHashes_[order_[at]] == hash) {
        visit(static_cast<std::size_t>(order_[at]));
      }
    }
  }

  // The hash of a key (the part of a name before its last dot, A to Z upper-cased), given the
  // part of a name before its last dot in any case.
  static std::uint32_t HashOfKey(std::string_view base);

 private:
  std::optional<platform::FileStamp> mark_;
  // The names one after another, each ending where ends_ says: a few bytes an entry, where a
  // string of its own would cost a few dozen.
  std::string names_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint64_t> fileIds_;
  std::vector<std::uint32_t> keyHashes_;
  // The entries by the top bits of their key's hash: those of bucket b are order_[starts_[b]]
  // up to order_[starts_[b + 1]], each bucket in listing order. Empty until asked for; no
  // listing is ever looked up from two threads at once.
  mutable std::vector<std::uint32_t> starts_;
  mutable std::vector<std::uint32_t> order_;
  mutable int bucketBits_ = 0;

  void MakeTable() const;
  std::uint32_t BucketOf(std::uint32_t hash) const {
    return bucketBits_ == 0 ? 0 : hash >> (32 - bucketBits_);
  }
};

}  // namespace vexim
