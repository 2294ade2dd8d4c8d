// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/text_reader.h"

#include <algorithm>

#include "core/platform/platform.h"

namespace vexim {

namespace {
constexpr char kEndOfText = 26;  // Ctrl-Z
}

bool TextReader::Fill() {
  if (atEnd_) {
    return false;
  }
  if (position_ == size_) {
    std::ptrdiff_t got = file_.Read(buffer_.data(), buffer_.size());
    if (got <= 0) {
      atEnd_ = true;
      return false;
    }
    size_ = static_cast<std::size_t>(got);
    position_ = 0;
  }
  return true;
}

int TextReader::Get() {
  while (Fill()) {
    char c = buffer_[position_++];
    if (c == '\r') {
      continue;
    }
    if (c == kEndOfText) {
      atEnd_ = true;
      return -1;
    }
    return static_cast<unsigned char>(c);
  }
  return -1;
}

// Takes runs of plain characters from the buffer at once; a carriage return between them is
// dropped, a Ctrl-Z ends the text. The same characters as taking them one by one with Get().
bool TextReader::ReadPiece(std::string& piece, std::size_t limit) {
  piece.clear();
  while (piece.size() < limit && Fill()) {
    const char* run = buffer_.data() + position_;
    const std::size_t available = std::min(size_ - position_, limit - piece.size());
    std::size_t n = 0;
    while (n < available && run[n] != '\n' && run[n] != '\r' && run[n] != kEndOfText) {
      ++n;
    }
    if (n < available && run[n] == '\n') {
      piece.append(run, n + 1);
      position_ += n + 1;
      break;
    }
    piece.append(run, n);
    position_ += n;
    if (n < available) {
      ++position_;  // the carriage return or the Ctrl-Z
      if (run[n] == kEndOfText) {
        atEnd_ = true;
        break;
      }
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
      line.truncated = true;
    }
  }
  return any;
}

}  // namespace vexim
