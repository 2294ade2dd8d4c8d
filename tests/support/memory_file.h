// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An InputFile over bytes held in memory. Given a piece size, it hands its bytes out at most
// that many at a time, however much is asked for, so that a reader meets every edge of its
// buffer.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/platform/platform.h"

namespace vexim::testing {

class MemoryFile final : public platform::InputFile {
 public:
  // `piece` 0 hands out as much as is asked for.
  explicit MemoryFile(std::string bytes, std::size_t piece = 0)
      : bytes_(std::move(bytes)), piece_(piece) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - position_);
    if (piece_ > 0) {
      n = std::min(n, piece_);
    }
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

}  // namespace vexim::testing
