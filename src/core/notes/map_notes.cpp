// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notes/map_notes.h"

#include <algorithm>

namespace vexim {

namespace {

// Cleans and compares tags, and works out which offered notes a map lacks. SplitTags sends each
// piece through CleanTag and keeps it unless SameTag finds it already taken; NotesLacking compares
// the same way, so neither result holds two tags alike.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string CleanTag(std::string_view typed) {
  std::string tag;
  for (const char c : typed) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    tag += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  const std::size_t first = tag.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  tag.erase(0, first);
  tag.erase(tag.find_last_not_of(' ') + 1);
  if (tag.size() > kMaxTagBytes) {
    // Cut at a character's start, never inside one.
    std::size_t end = kMaxTagBytes;
    // With a two-byte character at bytes 99 and 100, tag[100] is a continuation byte, so the cut
    // moves back to 99.
    while (end > 0 && (static_cast<unsigned char>(tag[end]) & 0xc0) == 0x80) {
      --end;
    }
    tag.resize(end);
    // The cut may have exposed a blank at the new end.
    tag.erase(tag.find_last_not_of(' ') + 1);
  }
  return tag;
}

std::vector<std::string> SplitTags(std::string_view typed) {
  std::vector<std::string> tags;
  while (!typed.empty()) {
    const std::size_t comma = typed.find(',');
    std::string tag = CleanTag(typed.substr(0, comma));
    typed = comma == std::string_view::npos ? std::string_view{} : typed.substr(comma + 1);
    const bool known = std::any_of(tags.begin(), tags.end(),
                                   [&](const std::string& other) { return SameTag(tag, other); });
    if (!tag.empty() && !known) {
      tags.push_back(std::move(tag));
    }
  }
  return tags;
}

bool SameTag(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

MapNotes NotesLacking(const MapNotes& own, const MapNotes& offered) {
  MapNotes lacking;
  lacking.favourite = offered.favourite && !own.favourite;
  for (const std::string& tag : offered.tags) {
    const auto same = [&](const std::string& other) { return SameTag(tag, other); };
    if (std::none_of(own.tags.begin(), own.tags.end(), same) &&
        std::none_of(lacking.tags.begin(), lacking.tags.end(), same)) {
      lacking.tags.push_back(tag);
    }
  }
  return lacking;
}

}  // namespace vexim
