// Synthesises an oscillator's wave table from its mode and four shape values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "params/oscillator_settings.h"
#include "wavesynth/phase_noise_table.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/wave_table.h"

// A table sample: truncated toward zero, and held at the 16-bit limits instead of wrapping
// round (shaping can lift peaks to about 34000). A NaN, which in-range shape values never
// produce, falls to the lower limit rather than into an undefined conversion.
inline int16_t to_table_sample(float v) {
  return static_cast<int16_t>(static_cast<int32_t>(std::min(32767.0f, std::max(-32768.0f, v))));
}

// Moves every harmonic of a packed spectrum up by shift * 15 / 32767 bins, spread over two
// neighbouring bins, and keeps bins 0..count (count = 128 >> level) of the result in out,
// all other slots cleared. The mean is never shifted.
void shift_and_band_limit(const float* spectrum, int32_t shift, int32_t count, float* out);

// The harmonics' turn angles of one build, with their sines and cosines.
struct TurnWork {
  std::array<double, RealFft::kSize / 2> angle;
  std::array<double, RealFft::kSize / 2> sine;
  std::array<double, RealFft::kSize / 2> cosine;
};

// Builds from a record's current mode and shape values; owns its transform and work arrays.
class TableBuilder {
 public:
  // Transforms the two base waves once.
  TableBuilder();

  // Fills every level of `table` from the record's mode and current shape values.
  // Allocates nothing.
  void build(const OscillatorSettings& settings, WaveTable& table);

 private:
  PhaseNoiseTable noise_;
  std::array<float, RealFft::kSize> scratch_a_;
  std::array<float, RealFft::kSize> scratch_b_;
  std::array<float, RealFft::kSize> scratch_c_;
  TurnWork turn_work_{};
  RealFft fft_;
  // The unscaled spectra of the two base waves, ramp then pulse: the first transform of
  // every build.
  std::array<float, 2 * RealFft::kSize> base_spectra_;
};
