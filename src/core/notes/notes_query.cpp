// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notes/notes_query.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace vexim {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "30d" as seconds; nothing for anything else, a number too large to count in seconds too.
std::optional<std::int64_t> AgeSeconds(std::string_view text) {
  if (text.size() < 2) {
    return std::nullopt;
  }
  std::int64_t unit = 0;
  switch (text.back()) {
    case 'h': case 'H': unit = 3600; break;
    case 'd': case 'D': unit = 86400; break;
    case 'w': case 'W': unit = 7 * 86400; break;
    case 'm': case 'M': unit = 30 * 86400; break;
    case 'y': case 'Y': unit = 365 * 86400; break;
    default: return std::nullopt;
  }
  const std::string_view digits = text.substr(0, text.size() - 1);
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc{} || end != digits.data() + digits.size() || count < 0 ||
      count > std::numeric_limits<std::int64_t>::max() / unit) {
    return std::nullopt;
  }
  return count * unit;
}

// "<30d" or ">30d".
std::optional<NotesQuery::Age> AgeTerm(NotesQuery::Age::Of of, std::string_view value) {
  if (value.empty() || (value.front() != '<' && value.front() != '>')) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> seconds = AgeSeconds(value.substr(1));
  if (!seconds) {
    return std::nullopt;
  }
  return NotesQuery::Age{of, value.front() == '<', *seconds};
}

// One term as typed: its text with the quotes taken out, and where in that text the first
// quote opened (a term's name is never quoted: "tag:x" in quotes is a plain word).
struct Token {
  std::string text;
  std::size_t firstQuote = std::string::npos;
};

// The next token from `rest`, which it shortens. A quote opens a part that holds blanks until
// the next quote or the end.
std::optional<Token> NextToken(std::string_view& rest) {
  std::size_t at = 0;
  while (at < rest.size() && IsBlank(rest[at])) {
    ++at;
  }
  if (at == rest.size()) {
    rest = {};
    return std::nullopt;
  }
  Token token;
  bool inQuotes = false;
  for (; at < rest.size(); ++at) {
    const char c = rest[at];
    if (c == '"') {
      inQuotes = !inQuotes;
      token.firstQuote = std::min(token.firstQuote, token.text.size());
    } else if (IsBlank(c) && !inQuotes) {
      break;
    } else {
      token.text += c;
    }
  }
  rest.remove_prefix(at);
  return token;
}

// What the term asks for, where it is one: true when `token` was taken into `query`.
bool TakeTerm(NotesQuery& query, const Token& token) {
  const std::string_view text = token.text;
  const std::size_t colon = text.find(':');
  if (token.firstQuote != std::string::npos && token.firstQuote <= colon) {
    return false;  // quoted before the colon, or a quoted word without one
  }
  if (colon == std::string_view::npos) {
    if (text == "fav") {
      query.favourite = 1;
      return true;
    }
    if (text == "-fav") {
      query.favourite = -1;
      return true;
    }
    return false;
  }
  const std::string_view name = text.substr(0, colon);
  const std::string_view value = text.substr(colon + 1);
  if (value.empty()) {
    return false;
  }
  if (name == "tag") {
    query.tags.emplace_back(value);
  } else if (name == "-tag") {
    query.withoutTags.emplace_back(value);
  } else if (name == "note") {
    query.noteWords.emplace_back(value);
  } else if (name == "played" && value == "never") {
    query.playedNever = true;
  } else if (name == "played" || name == "added") {
    const auto of = name == "played" ? NotesQuery::Age::Of::kPlayed : NotesQuery::Age::Of::kAdded;
    const std::optional<NotesQuery::Age> age = AgeTerm(of, value);
    if (!age) {
      return false;
    }
    query.ages.push_back(*age);
  } else {
    return false;
  }
  return true;
}

}  // namespace

NotesQuery ParseNotesQuery(std::string_view typed) {
  std::string_view rest = typed.substr(0, kMaxQueryBytes);
  NotesQuery query;
  while (std::optional<Token> token = NextToken(rest)) {
    if (token->text.empty()) {
      continue;  // "" alone
    }
    if (!TakeTerm(query, *token)) {
      query.words.push_back(std::move(token->text));
    }
  }
  return query;
}

}  // namespace vexim
