// Fills the phase noise table from its shift register.
#include "wavesynth/phase_noise_table.h"

PhaseNoiseTable::PhaseNoiseTable() {
  // A 47-bit register: nothing ever reaches bit 47 or above.
  uint64_t state = (uint64_t{0x3D23} << 32) | uint64_t{0x813D2381};
  for (int32_t i = 0; i < kEntries; ++i) {
    const uint64_t feedback = (state | (state >> 5)) & 1u;
    state = (state >> 1) | (feedback << 46);
    entries[static_cast<std::size_t>(i)] = static_cast<int32_t>(static_cast<uint32_t>(state >> 24));
  }
}
