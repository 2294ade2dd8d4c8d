// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vexim {

// Names the two map directories and turns either one into the other.
enum class MapSide { GameSide = 0, BackupSide = 1 };
using enum MapSide;

inline constexpr MapSide OtherSide(MapSide side) {
  return side == GameSide ? BackupSide : GameSide;
}

}  // namespace vexim
