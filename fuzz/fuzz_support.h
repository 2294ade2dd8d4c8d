#pragma once

// What the fuzz targets share: a file that hands out its bytes in pieces of a chosen size, so
// that every buffer edge of the readers is met, and a check that stops the run loudly.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vexim::fuzz {

class ChunkedFile final : public platform::InputFile {
 public:
  // `chunk` 0 hands out as much as is asked for.
  ChunkedFile(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - position_);
    if (chunk_ > 0) {
      n = std::min(n, chunk_);
    }
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace vexim::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::vexim::fuzz::Fail(#condition, __FILE__, __LINE__))
