// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A map set: which maps the game folder holds, by level name and by the exact content of every
// file, so that a player can switch the game folder to it in one step and give it to friends,
// who then know that their map of that name is the same map. Kept as a small UTF-8 JSON file,
// NAME.vexset:
//
//   {"vexim-set": 1, "name": "LAN night", "maps": [{"name": "Dust Bowl", "favourite": true,
//   "tags": ["lan", "2v2"], "files": [{"name": "dustbowl.lab", "size": 1234, "sha256": "<64
//   lowercase hex digits>"}, ...]}, ...]}
//
// A name (of the set, a map or a file) that is not valid UTF-8 is written as "name_hex", its
// bytes in hex, in place of "name". Fields the reader does not know are ignored. A map's name is
// its level name; a map whose descriptor names none goes by the descriptor's file name, so that
// no map of a set is nameless.
//
// A map may carry the tags and the star its player gave it, so that a friend's copy can take
// them: "favourite" only where it is true and "tags" only where there are some, so that a set
// without them is written as it always was. They are the player's, not the set's: a "tags" that
// is not a list of texts, or a "favourite" that is not true or false, is passed over for that map
// rather than refusing the set for them. Tags are cleaned as the player's own are (split at
// commas, blanks taken off), those not UTF-8 dropped, at most kMapSetMaxTags to a map.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/platform/platform.h"

namespace vexim {

struct MapSet {
  std::string name;
  struct File {
    std::string name;  // as named on disk
    std::uint64_t size = 0;
    std::string sha256;  // 64 lowercase hex digits
    bool operator==(const File&) const = default;
  };
  struct Map {
    std::string name;  // the level name
    std::vector<File> files;
    // The player's: cleaned as CleanSetTags does on reading and writing.
    std::vector<std::string> tags{};
    bool favourite = false;
    bool operator==(const Map&) const = default;
  };
  std::vector<Map> maps;
  bool operator==(const MapSet&) const = default;
};

// The format this version writes; a set of a larger number is refused.
inline constexpr int kMapSetFormat = 1;
// What a set file may be: far more than any real set needs (10,000 maps of a few files each
// take about 3 MB), and little enough to read whole.
inline constexpr std::size_t kMapSetMaxBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMapSetMaxMaps = 10000;
// Far more tags than a player gives one map; more are dropped.
inline constexpr std::size_t kMapSetMaxTags = 100;
inline constexpr std::string_view kMapSetExtension = ".vexset";

// The key of a set's map: that of its files, which all share one.
MapKey KeyOfSetMap(const MapSet::Map& map);

// The tags a set's map carries: each split at commas and cleaned as the player's are, those
// empty, not UTF-8 or given before (letter case of A to Z aside) dropped, the first
// kMapSetMaxTags kept.
std::vector<std::string> CleanSetTags(const std::vector<std::string>& tags);

// What a map holds, whatever its files are called: the SHA-256, in lowercase hex, of its files'
// extensions (upper-cased), sizes and SHA-256s, in order. The same map installed under another
// name has the same fingerprint. Empty where the system could not hash.
std::string ContentFingerprint(const MapSet::Map& map);

// The file's text.
std::string MapSetText(const MapSet& set);
// The set a text holds, or why it holds none, in words for the player. A set read is sound: its
// file names are plain names in one folder, each map's files share one key and hold one
// descriptor, no two maps share a key, and no name appears twice in a map (letter case aside).
std::variant<MapSet, std::string> ParseMapSet(std::string_view text);
// The set in the file at `path`, or why there is none.
std::variant<MapSet, std::string> ReadMapSetFile(platform::System& system, const std::string& path);

// Why `name` cannot name a set file on every system the sets travel between ("A set name cannot
// hold \"/\"."); nothing when it can. Names are refused rather than changed, so that the file
// is called what the player typed.
std::optional<std::string> UnsafeSetNameReason(std::string_view name);

struct MapSetSaved {
  enum class Outcome {
    kSaved,
    kNameTaken,  // a set of that name is there; saved only when asked to replace it
    kFailed,
  };
  Outcome outcome = Outcome::kFailed;
  std::string path;     // the set's file
  std::string message;  // why it was not saved
};

// Writes NAME.vexset into `folder` (made where missing), whole or not at all: a set of that name
// already there is replaced, as one step, only when `replace` says so.
MapSetSaved SaveMapSet(platform::System& system, const std::string& folder, const MapSet& set,
                       bool replace = false);

}  // namespace vexim
