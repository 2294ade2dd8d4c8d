// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/catalogue.h"

#include <algorithm>
#include <string_view>

#include "core/catalogue/text_reader.h"
#include "core/text.h"

namespace vexim {

namespace {

// The longest piece of a descriptor line searched at once; a longer line is searched in
// pieces of this size, as the game's own tools read it.
constexpr std::size_t kDescriptorPiece = 254;
constexpr std::string_view kNameLabel = "NAME:";

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool HasDescriptorExtension(std::string_view name) {
  if (name.size() < kDescriptorExtension.size()) {
    return false;
  }
  const std::string_view extension = name.substr(name.size() - kDescriptorExtension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (AsciiUpper(extension[i]) != kDescriptorExtension[i]) {
      return false;
    }
  }
  return true;
}

bool HasStockMarker(std::string_view key) {
  return key.ends_with(kStockMarker);
}

std::string& AppendPathPart(std::string& path, std::string_view name) {
  path = platform::JoinPath(path, name);
  return path;
}

std::optional<MapKey> KeyOfEntry(std::string_view entryName) {
  std::size_t dot = entryName.rfind('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  MapKey key(entryName.substr(0, dot));
  return UpperCaseInPlace(key);
}

std::optional<std::string> ReadLevelName(platform::InputFile& file) {
  TextReader reader(file);
  std::string piece;
  while (reader.ReadPiece(piece, kDescriptorPiece)) {
    // A zero byte ends the piece, as it would end the line in a C string.
    std::string_view line(piece.c_str());
    std::size_t label = line.find(kNameLabel);
    if (label == std::string_view::npos) {
      continue;
    }
    std::size_t start = label + kNameLabel.size();
    while (start < line.size() && IsWhiteSpace(line[start])) {
      ++start;
    }
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
    }
    return std::string(line.substr(std::min(start, line.size())));
  }
  return std::nullopt;
}

}  // namespace vexim
