// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notes/notes_query.h"

#include <gtest/gtest.h>

#include "core/notes/map_notes.h"

namespace vexim {
namespace {

using Age = NotesQuery::Age;
constexpr std::int64_t kDay = 86400;

struct QueryCase {
  const char* typed;
  NotesQuery wanted;
};

NotesQuery Words(std::vector<std::string> words) {
  NotesQuery query;
  query.words = std::move(words);
  return query;
}

TEST(NotesQueryTest, TakesTermsApartFromWords) {
  NotesQuery all;
  all.words = {"dust"};
  all.tags = {"lan"};
  all.withoutTags = {"old"};
  all.noteWords = {"ctf"};
  all.favourite = 1;
  all.playedNever = true;
  all.ages = {{Age::Of::kAdded, true, 30 * kDay}};

  NotesQuery quoted;
  quoted.tags = {"big maps"};
  quoted.noteWords = {"two words"};

  NotesQuery ages;
  ages.ages = {{Age::Of::kAdded, false, 365 * kDay},
               {Age::Of::kPlayed, true, 2 * 7 * kDay},
               {Age::Of::kPlayed, false, 5 * 3600},
               {Age::Of::kAdded, true, 3 * 30 * kDay}};

  NotesQuery notFavourite;
  notFavourite.favourite = -1;

  const QueryCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"dust bowl", Words({"dust", "bowl"})},
      {"tag:lan dust -tag:old fav note:ctf played:never added:<30d", all},
      {"tag:\"big maps\" note:\"two words\"", quoted},
      {"added:>1y played:<2w played:>5h added:<3M", ages},
      {"-fav", notFavourite},
      // A term's name is never quoted, and a misspelled or empty term is a word: a map's name
      // may hold a colon.
      {"\"tag:lan\"", Words({"tag:lan"})},
      {"\"fav\"", Words({"fav"})},
      {"Fav tags:lan tag: added:30d added:<30 added:<d added:<-3d played:sometimes",
       Words({"Fav", "tags:lan", "tag:", "added:30d", "added:<30", "added:<d", "added:<-3d",
              "played:sometimes"})},
      // A count of days no clock can hold is no age.
      {"added:<99999999999999999d", Words({"added:<99999999999999999d"})},
      // A quote left open runs to the end; quotes alone leave nothing.
      {"\"dust bowl", Words({"dust bowl"})},
      {"\"\" x", Words({"x"})},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(ParseNotesQuery(c.typed), c.wanted) << c.typed;
  }
}

TEST(NotesQueryTest, SaysWhetherItLooksAtTheNotes) {
  EXPECT_FALSE(ParseNotesQuery("dust bowl tags:x").UsesNotes());
  for (const char* typed : {"fav", "-fav", "tag:x", "-tag:x", "note:x", "played:never",
                            "added:<1d"}) {
    EXPECT_TRUE(ParseNotesQuery(typed).UsesNotes()) << typed;
  }
}

TEST(MapNotesTest, SplitsAndCleansTags) {
  struct Case {
    const char* typed;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"", {}},
      {" , ,", {}},
      {"lan, 2v2 ,  big", {"lan", "2v2", "big"}},
      {"LAN, lan, Lan", {"LAN"}},
      {"tab\there", {"tab here"}},
      {"Ça, ça", {"Ça", "ça"}},  // letter case beyond ASCII is the player's own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitTags(c.typed), c.tags) << c.typed;
  }
  // A tag too long is cut at a character's start.
  const std::string longTag = std::string(kMaxTagBytes - 1, 'a') + "é";
  EXPECT_EQ(CleanTag(longTag), std::string(kMaxTagBytes - 1, 'a'));
}

}  // namespace
}  // namespace vexim
