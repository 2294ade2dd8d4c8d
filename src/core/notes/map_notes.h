// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the player keeps on a map of their own accord: a star, tags, a note, and what the
// program noticed for them (when the map came, when it was last started and how often). It
// follows the map by its key, so a map moved to the other folder, or deleted and installed
// again, keeps it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexim {

struct MapNotes {
  bool favourite = false;
  // As the player named them, in the order they were given; no two alike in letter case.
  std::vector<std::string> tags;
  std::string note;
  // Seconds since 1970; 0 where it is not known (added) or never happened (lastPlayed).
  std::int64_t added = 0;
  std::int64_t lastPlayed = 0;
  std::int64_t timesPlayed = 0;

  // Whether the player set anything: the dates the program noted do not count.
  bool HasPlayersOwn() const { return favourite || !tags.empty() || !note.empty(); }
  bool operator==(const MapNotes&) const = default;
};

// A tag as the player may give one: blanks at either end taken off, no control characters,
// at most kMaxTagBytes. Empty where nothing is left.
inline constexpr std::size_t kMaxTagBytes = 100;
std::string CleanTag(std::string_view typed);
// The tags the player typed into one line, split at commas: "lan, 2v2 ,  big" holds "lan",
// "2v2" and "big". Each is cleaned; empty ones and repeats (ASCII letter case aside) go.
std::vector<std::string> SplitTags(std::string_view typed);
// Whether two tags are one, ASCII letter case aside (what the library's index compares).
bool SameTag(std::string_view a, std::string_view b);

// What of `offered` (its tags and its star) `own` lacks: nothing is taken from `own`, so only
// what is added counts. Empty notes where nothing is lacking.
MapNotes NotesLacking(const MapNotes& own, const MapNotes& offered);

}  // namespace vexim
