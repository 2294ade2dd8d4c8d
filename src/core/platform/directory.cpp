// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/directory.h"

#include <utility>

namespace vexim::platform {

// Runs a listing on top of the system's ReadNext and builds path helpers on System calls. Next
// goes through NextListed, so both advance the same listing and record a break alike. StampAt and
// MakeDirectories take a path's folder from ParentOf, which accepts either slash.
bool SystemDirectory::Next(std::string& name) {
  ListedEntry entry;
  // Lends the caller's string to the entry and takes it back below, so its buffer can serve from
  // one name to the next.
  entry.name = std::move(name);
  const bool found = NextListed(entry);
  name = std::move(entry.name);
  return found;
}

bool SystemDirectory::NextListed(ListedEntry& entry) {
  entry.kind = ListedKind::kUnknown;
  entry.fileId = 0;
  switch (ReadNext(entry)) {
    case Read::kEntry:
      return true;
    case Read::kBrokenOff:
      // The caller gets false here as at the end; only ListingFailed tells the two apart.
      listingFailed_ = true;
      return false;
    case Read::kEnd:
      break;
  }
  return false;
}

bool IsPlainEntryName(std::string_view name, std::string_view forbidden) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(forbidden) == std::string_view::npos;
}

std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    return {};
  }
  // "/maps" gives "/", not an empty string; "/maps/a" gives "/maps".
  return path.substr(0, cut == 0 ? 1 : cut);
}

std::optional<FileStamp> StampAt(System& system, const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  // A path ending in a separator, such as "maps/", names no entry to stamp.
  if (cut == std::string::npos || cut + 1 >= path.size()) {
    return std::nullopt;
  }
  auto directory = system.OpenDirectory(ParentOf(path));
  return directory ? directory->Stamp(path.substr(cut + 1)) : std::nullopt;
}

bool MakeDirectories(System& system, const std::string& path) {
  if (const auto status = system.Status(path)) {
    return status->isDirectory;
  }
  const std::string parent = ParentOf(path);
  // Ends the recursion: a bare name has an empty parent, and "/" is its own.
  if (parent.empty() || parent == path || !MakeDirectories(system, parent)) {
    return false;
  }
  if (!system.MakeDirectory(path)) {
    const auto made = system.Status(path);  // made meanwhile by another start
    return made && made->isDirectory;
  }
  // What is written into the new folder counts only once the folder itself does.
  return system.SyncDirectory(parent);
}

}  // namespace vexim::platform
