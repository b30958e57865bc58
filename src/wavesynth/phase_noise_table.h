// The fixed pseudo-random phase amounts that the shape setting turns the harmonics by.
#pragma once

#include <array>
#include <cstdint>

// 256 entries of 23 bits from a shift register whose feedback ORs two taps. The OR fills
// the register with ones, so the later entries saturate at 0x7FFFFF; the builder reads
// entries 1..127 only.
struct PhaseNoiseTable {
  static constexpr int32_t kEntries = 256;

  std::array<int32_t, kEntries> entries;

  PhaseNoiseTable();

  int32_t operator[](int32_t i) const { return entries[static_cast<std::size_t>(i)]; }
};
