// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a text file the way the program's files are meant to be read: every carriage return
// is dropped and a Ctrl-Z byte ends the text.

#include <array>
#include <cstddef>
#include <string>

namespace vexim {

namespace platform {
class InputFile;
}

class TextReader {
 public:
  explicit TextReader(platform::InputFile& file) : file_(file) {}

  // Reads up to and including the next line feed, but no more than `limit` characters, into
  // `piece`. False when the text had ended before a character could be read.
  bool ReadPiece(std::string& piece, std::size_t limit);

  struct Line {
    std::string text;        // without its line feed; at most the characters asked to keep
    bool lineFeed = false;   // the line ended with a line feed, not with the text
    bool truncated = false;  // the line was longer than the characters kept
  };

  // Reads one whole line, however long: the rest of a line longer than `keep` is consumed, so
  // that no part of it is taken for the next line. False as ReadPiece.
  bool ReadLine(Line& line, std::size_t keep);

  // Whether the text has ended. Set only once a read ran into the end.
  bool AtEnd() const { return atEnd_; }

 private:
  // Makes sure the buffer holds an unread byte, unless the text has ended. False at its end.
  bool Fill();
  // The next character of the text, or -1 at its end.
  int Get();

  platform::InputFile& file_;
  // Not cleared: only the bytes a read put there are ever looked at.
  std::array<char, 65536> buffer_;
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool atEnd_ = false;
};

}  // namespace vexim
