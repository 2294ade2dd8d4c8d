// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share beside the test doubles: the input of the targets that read one
// file, and a check that stops the run loudly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace vexim::fuzz {

// A file to read and the size of the pieces to hand it out in, so that every buffer edge of a
// reader is met.
struct FileInPieces {
  std::size_t piece;  // 0: as much as is asked for
  std::string bytes;
};

// The first byte of the input is the piece size, the rest the file; an empty input is none.
inline std::optional<FileInPieces> FileInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return std::nullopt;
  }
  return FileInPieces{data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace vexim::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::vexim::fuzz::Fail(#condition, __FILE__, __LINE__))
