// The frequency of a note byte.
#pragma once

#include <cstdint>

#include "maths/maths.h"

// High nibble the octave, low nibble the semitone 1..12: 0x01 is 8.1758 Hz, 0x5A 440 Hz,
// 0x9C (the highest note) 7902.13 Hz.
inline double note_frequency(int32_t note) {
  const int32_t n = (note & 15) + (note >> 4) * 12 - 1;
  return 8.1758 * maths::exp2(n / 12.0);
}
