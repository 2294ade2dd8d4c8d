// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When a map came, for a map the program first sees in a folder rather than installs: the
// oldest modification time of its files, the time its maker last wrote it, which copies and
// moves keep.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/catalogue/catalogue.h"
#include "core/platform/platform.h"

namespace vexim {

// A stamp's modification time in seconds since 1970, whatever the system counts in.
std::int64_t UnixSecondsOf(const platform::FileStamp& stamp);
// The time now, in seconds since 1970.
std::int64_t UnixSecondsNow();

// For each map of `keys` that has files in `folder`: the oldest modification time among them,
// in seconds since 1970. Lists the folder once.
std::unordered_map<MapKey, std::int64_t> OldestModified(platform::Directory& folder,
                                                        const std::unordered_set<MapKey>& keys);

}  // namespace vexim
