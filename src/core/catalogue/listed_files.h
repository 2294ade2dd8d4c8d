// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of some maps as one listing of their folder gives them: what the map sets and the
// search for duplicates take from a folder before they read any of it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/platform/platform.h"

namespace vexim {

struct ListedFile {
  std::string name;
  // Where the file system keeps it: files read in this order cost a disk the fewest seeks.
  std::uint64_t fileId = 0;
};

using ListedMapFiles = std::unordered_map<MapKey, std::vector<ListedFile>>;

// Lists the folder afresh, once, and gathers the entries of the wanted keys in listing order.
// Nothing when the listing broke off: a map seen only in part is not the map.
template <typename Wanted>
std::optional<ListedMapFiles> ListMapFiles(platform::Directory& folder, const Wanted& wanted) {
  ListedMapFiles groups;
  folder.Rewind();
  platform::ListedEntry entry;
  while (folder.NextListed(entry)) {
    if (auto key = KeyOfEntry(entry.name); key && wanted.contains(*key)) {
      groups[*key].push_back({entry.name, entry.fileId});
    }
  }
  if (folder.ListingFailed()) {
    return std::nullopt;
  }
  return groups;
}

}  // namespace vexim
