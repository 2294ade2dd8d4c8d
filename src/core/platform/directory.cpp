// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/directory.h"

#include <utility>

namespace vexim::platform {

bool SystemDirectory::Next(std::string& name) {
  ListedEntry entry;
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

}  // namespace vexim::platform
