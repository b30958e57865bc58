// The table builder as it stood before its work ran in lanes, kept to show that the
// present builder makes the same tables bit for bit, and to time the two side by side.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>

#include "maths/maths.h"
#include "params/oscillator_settings.h"
#include "wavesynth/phase_noise_table.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/wave_table.h"

namespace wavesynth_test {

namespace previous {

constexpr int32_t kSize = RealFft::kSize;
constexpr int32_t kHalf = kSize / 2;  // slot of R_128; S_k sits at kHalf + k
constexpr int32_t kShapeMax = 32767;

// floor() for the small finite values of a build, without a library call.
inline int32_t floor_to_int(double v) {
  const auto n = static_cast<int32_t>(v);
  return static_cast<double>(n) > v ? n - 1 : n;
}

// The decoder holds shape values in 0..32767, but a word of 32768 or more read as signed
// arrives negative and would drive the tilt, the lookup position and the shift out of
// their ranges (runaway amplitudes, NaN, undefined conversions). Holding the builder's
// own inputs in range keeps a build finite whatever reaches it.
inline int32_t clamp_shape_value(int32_t v) { return std::clamp(v, 0, kShapeMax); }

// Base wave 0 is the rising ramp, 1 the narrow pulse with sloped edges.
constexpr int32_t kBaseWaves = 2;

// Mode 1 plays the pulse; any other mode plays the ramp, the wave of a new record.
inline int32_t base_wave_of(int32_t mode) { return mode == 1 ? 1 : 0; }

inline void make_base_wave(int32_t wave, float* a) {
  if (wave == 1) {
    for (int32_t i = 0; i < 42; ++i) a[i] = static_cast<float>(-8192 + 8 * i);
    for (int32_t i = 42; i < kSize; ++i) a[i] = static_cast<float>(8192 - 8 * (i - 42));
  } else {
    for (int32_t i = 0; i < kSize; ++i) a[i] = static_cast<float>(-8192 + 64 * i);
  }
}

// Advances harmonic k by a pseudo-random angle scaled by shape, and scales it by
// g^(k - 1), where g rises from 0 at width 0 to exactly 1 at width 32767.
inline void turn_and_tilt(float* spectrum, const PhaseNoiseTable& noise, int32_t shape,
                          int32_t width) {
  // Turns span [0, 1.3 pi) as the 23-bit noise entries span [0, 2^23).
  constexpr double kTurnPerNoise = std::numbers::pi * 1.3 / 8388608.0;
  constexpr double kPerShape = 1.0 / 32767.0;
  const auto w = static_cast<float>(width / 32767.0);
  const double g = w * maths::pow(0.7, w - 1.0);
  double amplitude = 1.0;
  for (int32_t k = 1; k < kHalf; ++k) {
    const double angle = kTurnPerNoise * noise[k] * shape * kPerShape;
    const double c = maths::cos(angle);
    const double s = maths::sin(angle);
    const double re = spectrum[k];
    const double im = spectrum[kHalf + k];
    spectrum[k] = static_cast<float>(amplitude * (c * re + s * im));
    spectrum[kHalf + k] = static_cast<float>(amplitude * (c * im - s * re));
    amplitude *= g;
  }
}

// The wave reads itself as a lookup table: a sample of value v picks position 128 + v m of
// the same cycle, interpolated linearly and wrapped round, with m from 1/64 to 4/64.
inline void self_lookup(const float* a, float* b, int32_t strength) {
  const double s = strength / 32767.0;
  const double m = (s * (2.0 * s + 1.0) + 1.0) / 64.0;
  for (int32_t i = 0; i < kSize; ++i) {
    const double p = a[i] * m + 128.0;
    const int32_t n = floor_to_int(p);
    const double f = static_cast<double>(static_cast<float>(p)) - n;
    const double lo = a[n & 255];
    const double hi = a[(n + 1) & 255];
    b[i] = static_cast<float>(lo + f * (hi - lo));
  }
}

inline void shift_and_band_limit(const float* spectrum, int32_t shift, int32_t count, float* out) {
  const double sh = shift * 15.0 / 32767.0;  // 0 .. exactly 15 bins
  const int32_t d = floor_to_int(sh);
  const auto f = static_cast<float>(sh - d);
  const double c = 1.0 - f;
  std::fill(out, out + kSize, 0.0f);
  if (count - d > 1) {
    // Harmonic k puts c of itself on bin d + k and f on bin d + k + 1, in increasing k, so
    // each bin takes the upper share of harmonic k - 1 and then the lower share of k. The
    // upper share waits in a register instead of a store and reload of the bin.
    float carry_re = 0.0f;
    float carry_im = 0.0f;
    for (int32_t k = 1; k < count - d; ++k) {
      const double re = spectrum[k];
      const double im = spectrum[kHalf + k];
      out[d + k] = static_cast<float>(carry_re + c * re);
      out[kHalf + d + k] = static_cast<float>(carry_im + c * im);
      carry_re = static_cast<float>(f * re);
      carry_im = static_cast<float>(f * im);
    }
    // The first harmonic past the limit lends its lower real share to the top bin.
    out[count] = static_cast<float>(carry_re + c * spectrum[count - d]);
    // A sine share on bin 128 has no slot: it is dropped.
    if (count < kHalf) out[kHalf + count] = carry_im;
  }
  out[0] = spectrum[0];
}

}  // namespace previous

class PreviousTableBuilder {
 public:
  PreviousTableBuilder() : scratch_a_{}, scratch_b_{}, scratch_c_{}, base_spectra_{} {
    for (int32_t wave = 0; wave < previous::kBaseWaves; ++wave) {
      previous::make_base_wave(wave, scratch_a_.data());
      fft_.forward(scratch_a_.data(), base_spectra_.data() + wave * previous::kSize);
    }
  }

  void build(const OscillatorSettings& settings, WaveTable& table) {
    using previous::kHalf;
    using previous::kSize;
    const int32_t shape = previous::clamp_shape_value(settings.shape.current);
    const int32_t strength = previous::clamp_shape_value(settings.strength.current);
    const int32_t width = previous::clamp_shape_value(settings.width.current);
    const int32_t shift = previous::clamp_shape_value(settings.shift.current);
    float* a = scratch_a_.data();
    float* b = scratch_b_.data();
    float* c = scratch_c_.data();
    const float* base = base_spectra_.data() + previous::base_wave_of(settings.mode) * kSize;
    std::copy(base, base + kSize, b);
    previous::turn_and_tilt(b, noise_, shape, width);
    fft_.inverse(b, a);
    RealFft::normalise(a);
    previous::self_lookup(a, b, strength);
    fft_.forward(b, a);
    RealFft::normalise(a);
    for (int32_t level = 0; level < kTableLevels; ++level) {
      previous::shift_and_band_limit(a, shift, kHalf >> level, b);
      fft_.inverse_decimated(b, c, level);
      int16_t* slots = table.level(level);
      const int32_t length = kSize >> level;
      for (int32_t j = 0; j < length; ++j) slots[j] = to_table_sample(c[j << level]);
    }
  }

 private:
  PhaseNoiseTable noise_;
  std::array<float, RealFft::kSize> scratch_a_;
  std::array<float, RealFft::kSize> scratch_b_;
  std::array<float, RealFft::kSize> scratch_c_;
  RealFft fft_;
  std::array<float, 2 * RealFft::kSize> base_spectra_;
};

}  // namespace wavesynth_test
