// SPDX-License-Identifier: GPL-3.0-or-later
// Find's terms taken apart from any bytes. What the grammar promises: the same text gives the
// same query; past kMaxQueryBytes nothing counts; every byte typed ends up in at most one word
// or value, and none of them is empty or holds a quote; an age is never negative. And the
// query written out again, each value quoted, is taken apart into the same query: no value
// is lost, merged, split or mistaken for another term.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notes/notes_query.h"
#include "fuzz_support.h"

namespace {

using vexim::NotesQuery;

bool Quoted(const std::string& text) {
  return text.find('"') != std::string::npos;
}

// The query as a player would type it: a quote before every word, so that none is read as a
// term, and every term's value quoted after its colon.
std::string Written(const NotesQuery& query) {
  std::string text;
  auto term = [&](std::string_view name, const std::string& value) {
    text += name;
    text += '"';
    text += value;
    text += "\" ";
  };
  for (const std::string& word : query.words) {
    term("", word);
  }
  for (const std::string& tag : query.tags) {
    term("tag:", tag);
  }
  for (const std::string& tag : query.withoutTags) {
    term("-tag:", tag);
  }
  for (const std::string& word : query.noteWords) {
    term("note:", word);
  }
  for (const NotesQuery::Age& age : query.ages) {
    // Every unit is a whole number of hours.
    text += age.of == NotesQuery::Age::Of::kAdded ? "added:" : "played:";
    text += age.within ? '<' : '>';
    text += std::to_string(age.seconds / 3600) + "h ";
  }
  if (query.favourite != 0) {
    text += query.favourite > 0 ? "fav " : "-fav ";
  }
  if (query.playedNever) {
    text += "played:never";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  const NotesQuery query = vexim::ParseNotesQuery(typed);
  FUZZ_CHECK(vexim::ParseNotesQuery(std::string(typed)) == query);
  if (size > vexim::kMaxQueryBytes) {
    FUZZ_CHECK(vexim::ParseNotesQuery(typed.substr(0, vexim::kMaxQueryBytes)) == query);
  }

  std::size_t taken = 0;
  for (const auto* texts : {&query.words, &query.tags, &query.withoutTags, &query.noteWords}) {
    for (const std::string& text : *texts) {
      FUZZ_CHECK(!text.empty());
      FUZZ_CHECK(!Quoted(text));
      taken += text.size();
    }
  }
  FUZZ_CHECK(taken <= std::min(size, vexim::kMaxQueryBytes));
  for (const NotesQuery::Age& age : query.ages) {
    FUZZ_CHECK(age.seconds >= 0 && age.seconds % 3600 == 0);
  }
  FUZZ_CHECK(query.favourite >= -1 && query.favourite <= 1);
  FUZZ_CHECK(query.UsesNotes() ==
             !(query.tags.empty() && query.withoutTags.empty() && query.noteWords.empty() &&
               query.ages.empty() && query.favourite == 0 && !query.playedNever));

  const std::string again = Written(query);
  if (again.size() <= vexim::kMaxQueryBytes) {
    FUZZ_CHECK(vexim::ParseNotesQuery(again) == query);
  }
  return 0;
}
