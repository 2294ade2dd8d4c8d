/*
 * Hands out a file's bytes one at a time from a buffer that Get refills, dropping carriage
 * returns; pieces and lines are both built on Get and share its position.
 */
#include "text_reader.h"

#include "platform/platform.h"

namespace vexim {

namespace {
constexpr char kEndOfText = 26;  // Ctrl-Z
}

int TextReader::Get() {
  for (;;) {
    if (atEnd_) {
      return -1;
    }
    if (position_ == size_) {
      std::ptrdiff_t got = file_.Read(buffer_.data(), buffer_.size());
      if (got <= 0) {
        // A failed read ends the text as well, and no later call reads again.
        atEnd_ = true;
        return -1;
      }
      size_ = static_cast<std::size_t>(got);
      position_ = 0;
    }
    char c = buffer_[position_++];
    if (c == '\r') {
      continue;
    }
    if (c == kEndOfText) {
      atEnd_ = true;
      return -1;
    }
    // Unsigned, so that byte 0xFF gives 255 and not the -1 of the end.
    return static_cast<unsigned char>(c);
  }
}

// The line feed stays in the piece and counts: ten letters and a line feed, at limit 4, come as 4,
// 4 and 3.
bool TextReader::ReadPiece(std::string& piece, std::size_t limit) {
  piece.clear();
  while (piece.size() < limit) {
    int c = Get();
    if (c < 0) {
      break;
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') {
      break;
    }
  }
  return !piece.empty();
}

bool TextReader::ReadLine(Line& line, std::size_t keep) {
  line = Line{};
  bool any = false;
  for (int c = Get(); c >= 0; c = Get()) {
    any = true;
    if (c == '\n') {
      line.lineFeed = true;
      break;
    }
    if (line.text.size() < keep) {
      line.text.push_back(static_cast<char>(c));
    } else {
      // The excess is still read, so that the next call starts on the next line.
      line.truncated = true;
    }
  }
  // True for an empty line too, since its line feed was read.
  return any;
}

}  // namespace vexim
