// The phase masks of the eight wave-table levels.
#pragma once

#include <cstdint>

#include "wavesynth/wave_table.h"

// Level L reads its index from the phase bits above 24 + L; the mask keeps the bits below,
// the phase elapsed since the last table boundary: 2^(24 + L) - 1.
struct LevelMaskTable {
  uint32_t masks[kTableLevels];
};

constexpr LevelMaskTable make_level_mask_table() {
  LevelMaskTable table{};
  for (int level = 0; level < kTableLevels; ++level) {
    table.masks[level] = (uint32_t{1} << (24 + level)) - 1u;
  }
  return table;
}

inline constexpr LevelMaskTable kLevelMaskTable = make_level_mask_table();
