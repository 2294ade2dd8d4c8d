// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the directories of every system share: the bookkeeping of a listing around the one call
// that reads the next entry, and the test of a new file's name. Only the systems' own files
// (platform_posix.cpp, platform_win32.cpp) build on it; the core sees platform.h alone.

#include <string>
#include <string_view>

#include "core/platform/platform.h"

namespace vexim::platform {

// A directory listed by the system: each system gives the call that reads the next entry, and
// says when a listing could not start.
class SystemDirectory : public Directory {
 public:
  bool Next(std::string& name) final;
  bool NextListed(ListedEntry& entry) final;
  bool ListingFailed() const final { return listingFailed_; }

 protected:
  // What the system's read of the next entry gave.
  enum class Read { kEntry, kEnd, kBrokenOff };
  // Reads the next entry: its name, and its kind and file id where the system's listing tells
  // them (they come in unknown).
  virtual Read ReadNext(ListedEntry& entry) = 0;
  // Whether the listing since the last rewind is known to be incomplete: set when a listing
  // starts, as it could or could not be opened.
  void SetListingFailed(bool failed) { listingFailed_ = failed; }

 private:
  bool listingFailed_ = false;
};

// One name inside a directory, nothing that reaches past it: neither empty, "." nor "..", and
// none of the characters in `forbidden` (the system's separators and the like) in it.
bool IsPlainEntryName(std::string_view name, std::string_view forbidden);

}  // namespace vexim::platform
