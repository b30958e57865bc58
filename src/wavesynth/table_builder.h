// Synthesises an oscillator's wave table from its mode and four shape values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "maths/simd_level.h"
#include "params/oscillator_settings.h"
#include "wavesynth/phase_noise_table.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/table_kernels.h"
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

// The shift alone, kept up to bin 128: level 0's band-limited spectrum.
void shift_spectrum(const float* spectrum, int32_t shift, float* out);

// A level's band-limited spectrum, bins 0..count, from the spectrum and its
// shift_spectrum(), packed as RealFft packs `frame` points (256, or count times 2 or more):
// slot s at out[s * stride]. A frame shorter than 256 is the spectrum as the inverse's first
// passes leave it for the level (RealFft::inverse_decimated with a frame shift). Writes
// only the slots that are not empty, so out's slots must arrive cleared.
void band_limit(const float* spectrum, const float* shifted, int32_t shift, int32_t count,
                int32_t frame, float* out, int32_t stride);

// The harmonics' turn angles of one build, with their sines and cosines, and their tilt.
struct TurnWork {
  std::array<double, RealFft::kSize / 2> angle;
  std::array<double, RealFft::kSize / 2> sine;
  std::array<double, RealFft::kSize / 2> cosine;
  std::array<double, RealFft::kSize / 2> amplitude;
  int32_t shape = -1;  // whose turns these are; no shape value is negative
  int32_t width = -1;  // whose amplitudes these are
};

// Builds from a record's current mode and shape values; owns its transform and work arrays.
class TableBuilder {
 public:
  // Transforms the two base waves once. The level picks the vector kernels; every level
  // builds the same tables.
  explicit TableBuilder(SimdLevel level = best_simd_level());

  // Fills every level of `table` from the record's mode and current shape values.
  // Allocates nothing.
  void build(const OscillatorSettings& settings, WaveTable& table);

 private:
  // Band-limits, transforms and stores every level, the levels of a lane group together,
  // for a shift split into whole bins and the fraction lent to the bin above.
  void build_levels(const float* spectrum, const float* shifted, int32_t whole, float fraction,
                    WaveTable& table);

  // What the shaped spectrum in scratch_a_ was built from.
  struct ShapedKey {
    int32_t base_wave;
    int32_t shape;
    int32_t strength;
    int32_t width;
    bool operator==(const ShapedKey&) const = default;
  };

  // What the wave in wave_ was turned and tilted from.
  struct WaveKey {
    int32_t base_wave;
    int32_t shape;
    int32_t width;
    bool operator==(const WaveKey&) const = default;
  };

  PhaseNoiseTable noise_;
  std::array<float, RealFft::kSize> scratch_a_;
  std::array<float, RealFft::kSize> scratch_b_;
  // The turned and tilted wave, before it reads itself.
  std::array<float, RealFft::kSize> wave_;
  const TableKernels* kernels_;
  // One lane group's spectra, samples and pass work: slot s of lane l at s * width + l.
  // Each starts 512 bytes further into a 4096-byte page than the one before, and the work
  // another 512, away from the scratch arrays too: on x86 a load whose address matches a
  // pending store's in its low 12 bits waits for it, and a pass reads one array while it
  // writes another at the same slot.
  std::array<float, RealFft::kSize * kMostLevelLanes + 128> level_spectra_;
  std::array<float, RealFft::kSize * kMostLevelLanes + 256> level_samples_;
  std::array<float, RealFft::kSize * kMostLevelLanes> level_work_;
  TurnWork turn_work_{};
  std::optional<ShapedKey> shaped_;
  std::optional<WaveKey> waved_;
  RealFft fft_;
  TransformTwiddles twiddles_;
  // The unscaled spectra of the two base waves, ramp then pulse: the first transform of
  // every build.
  std::array<float, 2 * RealFft::kSize> base_spectra_;
};
