// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of some maps as one listing of their folder gives them: what the map sets and the
// search for duplicates take from a folder before they read any of it. A listing of the folder
// afresh, or the entries the last scan kept where the folder's are still those.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/kept_listing.h"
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

// ListMapFiles of the side's folder, from the entries its last scan kept while the folder's
// entries are still those: a look-up of each wanted key in memory, where a listing of 150,000
// entries takes tens of milliseconds. Listed afresh once an entry came, went or was renamed since
// the scan, or where it could not tell.
template <typename Wanted>
std::optional<ListedMapFiles> MapFilesOf(SideCatalogue& side, const Wanted& wanted) {
  if (!side.handle) {
    return std::nullopt;
  }
  const KeptListing& kept = side.listing;
  if (!kept.Holds(*side.handle)) {
    return ListMapFiles(*side.handle, wanted);
  }
  ListedMapFiles groups;
  for (const auto& entry : wanted) {
    const MapKey& key = WantedKey(entry);
    kept.ForEachOfKeyHash(KeptListing::HashOfKey(key), [&](std::size_t i) {
      const std::string_view name = kept.Name(i);
      if (KeyOfEntry(name) == key) {
        groups[key].push_back({std::string(name), kept.FileId(i)});
      }
    });
  }
  return groups;
}

}  // namespace vexim
