// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Map sets as the tests write them: a set's map made from the files it should find.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/encoding.h"
#include "core/platform/forwarding_system.h"
#include "core/platform/platform.h"
#include "core/sets/map_set.h"

namespace vexim::testing {

// The SHA-256 of the bytes, in hex, as a set file holds it; empty where it cannot be had.
inline std::string Sha256Hex(const std::string& bytes) {
  platform::Sha256 hasher;
  hasher.Update(bytes.data(), bytes.size());
  const auto digest = hasher.Finish();
  return digest ? Hex(std::string_view(reinterpret_cast<const char*>(digest->data()), 32)) : "";
}

// The set's map of that level name whose files are these (name, bytes), sized and hashed.
inline MapSet::Map SetMap(const std::string& level,
                          const std::map<std::string, std::string>& files) {
  MapSet::Map map{level, {}};
  for (const auto& [name, bytes] : files) {
    map.files.push_back({name, bytes.size(), Sha256Hex(bytes)});
  }
  return map;
}

// The system as it is, with a clock an hour ahead: each look at a set comes as long after the
// files were written. The hash cache keeps no hash of a file changed just before its read, so a
// test that counts on a warm cache looks through this.
class LaterClockSystem final : public platform::ForwardingSystem {
 public:
  explicit LaterClockSystem(platform::System& real) : ForwardingSystem(real) {}
  std::int64_t FileTimeNow() override {
    return real_.FileTimeNow() + 3600 * platform::FileStamp::kUnitsPerSecond;
  }
};

// The system as it is, with a data folder of the test's own: the sets and the versions shelf
// are kept there, not in the user's.
class DataFolderSystem final : public platform::ForwardingSystem {
 public:
  DataFolderSystem(platform::System& real, std::string dataFolder)
      : ForwardingSystem(real), sets_(platform::JoinPath(dataFolder, "sets")) {}
  std::string SetsDirectory() override { return sets_; }

 private:
  std::string sets_;
};

}  // namespace vexim::testing
