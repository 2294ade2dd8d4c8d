// SPDX-License-Identifier: GPL-3.0-or-later
// The map set reader on any bytes: it never crashes, and a set it accepts is sound (its caps
// kept, every file name a plain name of a map's file, no key twice, every tag clean) and is read
// back unchanged once written.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>

#include "core/catalogue/catalogue.h"
#include "core/encoding.h"
#include "core/notes/map_notes.h"
#include "core/sets/map_set.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = vexim::ParseMapSet(text);
  if (read.index() == 1) {
    FUZZ_CHECK(!std::get<1>(read).empty());
    return 0;
  }
  const vexim::MapSet& set = std::get<0>(read);
  FUZZ_CHECK(set.maps.size() <= vexim::kMapSetMaxMaps);
  std::unordered_set<vexim::MapKey> keys;
  for (const vexim::MapSet::Map& map : set.maps) {
    FUZZ_CHECK(!map.files.empty());
    FUZZ_CHECK(keys.insert(vexim::KeyOfSetMap(map)).second);
    FUZZ_CHECK(map.tags.size() <= vexim::kMapSetMaxTags);
    for (const std::string& tag : map.tags) {
      FUZZ_CHECK(!tag.empty() && vexim::IsUtf8(tag) && vexim::CleanTag(tag) == tag);
      FUZZ_CHECK(tag.find(',') == std::string::npos);
    }
    for (const vexim::MapSet::File& file : map.files) {
      FUZZ_CHECK(!file.name.empty() && file.name != "." && file.name != "..");
      FUZZ_CHECK(file.name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
      FUZZ_CHECK(vexim::KeyOfEntry(file.name) == vexim::KeyOfSetMap(map));
      FUZZ_CHECK(file.sha256.size() == 64 &&
                 file.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);
    }
  }
  const auto again = vexim::ParseMapSet(vexim::MapSetText(set));
  FUZZ_CHECK(again.index() == 0);
  FUZZ_CHECK(std::get<0>(again) == set);
  return 0;
}
