// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notes/map_dates.h"

#include <algorithm>
#include <chrono>

namespace vexim {

// Converts file stamps to Unix seconds and finds each wanted map's oldest time in one listing.
// OldestModified checks an entry's key before asking for its stamp, so other maps' files cost no
// stamp read.
std::int64_t UnixSecondsOf(const platform::FileStamp& stamp) {
  // Windows counts 100-nanosecond ticks from 1601, the other systems nanoseconds from 1970.
  constexpr std::int64_t kWindowsTicksTo1970 = 116'444'736'000'000'000;
  constexpr bool kFrom1601 = platform::FileStamp::kUnitsPerSecond == 10'000'000;
  // 116444736010000000 ticks less the offset leaves 10000000, which divides to 1 second.
  const std::int64_t since1970 = kFrom1601 ? stamp.modified - kWindowsTicksTo1970 : stamp.modified;
  return since1970 / platform::FileStamp::kUnitsPerSecond;
}

std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::unordered_map<MapKey, std::int64_t> OldestModified(platform::Directory& folder,
                                                        const std::unordered_set<MapKey>& keys) {
  std::unordered_map<MapKey, std::int64_t> oldest;
  if (keys.empty()) {
    return oldest;
  }
  folder.Rewind();
  std::string name;
  while (folder.Next(name)) {
    const std::optional<MapKey> key = KeyOfEntry(name);
    if (!key || !keys.contains(*key)) {
      continue;
    }
    const std::optional<platform::FileStamp> stamp = folder.Stamp(name);
    // A file without a stamp is passed over, so a map with no readable stamp is absent from the
    // result.
    if (!stamp) {
      continue;
    }
    const std::int64_t seconds = UnixSecondsOf(*stamp);
    const auto [at, added] = oldest.try_emplace(*key, seconds);
    // An existing entry is left as it was: stamps of 500, then 300, end as 300.
    if (!added) {
      at->second = std::min(at->second, seconds);
    }
  }
  return oldest;
}

}  // namespace vexim
