// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the player types into Find, taken apart: plain words for the names, and terms on the
// player's notes, in any order and any combination, every one of which a map must meet:
//
//   tag:lan         has the tag "lan"          -tag:lan      has no tag "lan"
//   fav             is a favourite             -fav          is not
//   note:ctf        its note holds "ctf"       played:never  was never started from Map Info
//   added:<30d      came in the last 30 days   added:>1y     came longer ago than a year
//   played:<2w      last started within two weeks, and played:>… the other way
//
// A term's value may be quoted to hold blanks: tag:"big maps". Ages count in h, d, w, m (30
// days) or y (365 days). Anything else, a misspelled term too, is a plain word, so that a map
// whose name holds a colon is still found by it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexim {

struct NotesQuery {
  struct Age {
    enum class Of { kAdded, kPlayed };
    Of of = Of::kAdded;
    bool within = true;  // "<": at most this old; ">": older than this
    std::int64_t seconds = 0;
    bool operator==(const Age&) const = default;
  };

  std::vector<std::string> words;  // as typed, for the names
  std::vector<std::string> tags;
  std::vector<std::string> withoutTags;
  std::vector<std::string> noteWords;
  std::vector<Age> ages;
  int favourite = 0;  // 1: only favourites; -1: none of them; 0: either
  bool playedNever = false;

  // Whether any term looks at the notes.
  bool UsesNotes() const {
    return !tags.empty() || !withoutTags.empty() || !noteWords.empty() || !ages.empty() ||
           favourite != 0 || playedNever;
  }
  bool operator==(const NotesQuery&) const = default;
};

// The longest query taken apart; past it the rest is ignored (nobody types it, a paste might).
inline constexpr std::size_t kMaxQueryBytes = 4096;

NotesQuery ParseNotesQuery(std::string_view typed);

}  // namespace vexim
