// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pass over a side's tens of thousands of keys for the few that some operation wants: a key
// whose bit is clear is not among them, without being hashed and looked up as a whole; the few
// whose bit is set are then looked up in the wanted keys themselves.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/catalogue/catalogue.h"

namespace vexim {

class KeySieve {
 public:
  // `wanted`: the keys, or a map by them.
  template <typename Wanted>
  explicit KeySieve(const Wanted& wanted) : bits_(kBits / 64, 0) {
    for (const auto& entry : wanted) {
      const std::uint32_t bit = BitOf(WantedKey(entry));
      bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }

  // False where the key is certainly not wanted.
  bool MayHold(std::string_view key) const {
    const std::uint32_t bit = BitOf(key);
    return (bits_[bit / 64] >> (bit % 64) & 1) != 0;
  }

 private:
  static constexpr std::uint32_t kBits = 1u << 16;

  // The length and the last eight bytes, where keys of one folder differ most.
  static std::uint32_t BitOf(std::string_view key) {
    std::uint64_t tail = 0;
    const std::size_t taken = std::min<std::size_t>(sizeof tail, key.size());
    if (taken > 0) {
      std::memcpy(&tail, key.data() + key.size() - taken, taken);
    }
    const std::uint64_t mixed = (tail ^ key.size()) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(mixed >> 48) & (kBits - 1);
  }

  std::vector<std::uint64_t> bits_;
};

}  // namespace vexim
