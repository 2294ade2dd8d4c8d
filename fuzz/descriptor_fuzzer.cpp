// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptor reader on any bytes, against a plain reading of the rules on the whole text at
// once: carriage returns dropped, the text ends at Ctrl-Z, lines are searched in pieces of at
// most 254 characters, a zero byte ends a piece's text, and the level name is what follows the
// first "NAME:" of the first piece that has one, white space skipped and the line feed dropped.

#include <cstdint>
#include <optional>

#include "core/catalogue/catalogue.h"
#include "fuzz_support.h"
#include "memory_file.h"

namespace {

constexpr std::size_t kPiece = 254;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<std::string> Reference(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1a') {
      break;
    }
    if (c != '\r') {
      text.push_back(c);
    }
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = std::min(kPiece, text.size() - at);
    std::size_t lineFeed = text.find('\n', at);
    if (lineFeed != std::string::npos && lineFeed - at < length) {
      length = lineFeed - at + 1;
    }
    std::string piece = text.substr(at, length);
    at += length;
    piece = piece.substr(0, piece.find('\0'));
    std::size_t label = piece.find("NAME:");
    if (label == std::string::npos) {
      continue;
    }
    std::string rest = piece.substr(label + 5);
    if (!rest.empty() && rest.back() == '\n') {
      rest.pop_back();
    }
    std::size_t start = 0;
    while (start < rest.size() && IsWhiteSpace(rest[start])) {
      ++start;
    }
    return rest.substr(start);
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<vexim::fuzz::FileInPieces> input = vexim::fuzz::FileInput(data, size);
  if (!input) {
    return 0;
  }
  const auto& [chunk, bytes] = *input;

  vexim::testing::MemoryFile file(bytes, chunk);
  const std::optional<std::string> name = vexim::ReadLevelName(file);
  FUZZ_CHECK(name == Reference(bytes));
  if (name) {
    FUZZ_CHECK(name->size() <= kPiece - 5);
    FUZZ_CHECK(name->find_first_of(std::string("\n\r\x1a\0", 4)) == std::string::npos);
  }
  return 0;
}
