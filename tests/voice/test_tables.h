// Wave tables for the voice tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "wavesynth/wave_table.h"

namespace voice_test {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kSampleRate = 44100.0;

// Every slot of every level holds the same value.
inline void fill_constant(WaveTable& table, int16_t value) {
  for (int16_t& s : table.samples) s = value;
}

// A rising ramp of the given amplitude: each level holds the Fourier series of the ramp
// truncated at that level's Nyquist limit.
inline void fill_saw(WaveTable& table, double amplitude) {
  for (int level = 0; level < kTableLevels; ++level) {
    const int n = kTableSlots >> level;
    int16_t* samples = table.level(level);
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int k = 1; k <= n / 2; ++k) {
        const double sign = (k % 2 == 1) ? 1.0 : -1.0;
        sum += sign * std::sin(2.0 * kPi * k * i / n) / k;
      }
      samples[i] = static_cast<int16_t>(std::lround(amplitude * 2.0 / kPi * sum));
    }
  }
}

}  // namespace voice_test
