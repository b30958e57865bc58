// The table build: base wave, phase turn and tilt, self-lookup, eight band-limited levels.
#include "wavesynth/table_builder.h"

#include <algorithm>
#include <numbers>

#include "maths/maths.h"
#include "wavesynth/floor_to_int.h"
#include "wavesynth/inverse_passes.h"
#include "wavesynth/table_kernel_loops.h"

namespace {

constexpr int32_t kSize = RealFft::kSize;
constexpr int32_t kHalf = kSize / 2;  // slot of R_128; S_k sits at kHalf + k
constexpr int32_t kShapeMax = 32767;

// A shift of 0 .. 32767 as 0 .. exactly 15 bins: whole bins d and the fraction f that
// each harmonic lends to the bin above.
struct ShiftSplit {
  int32_t d;
  float f;
};

ShiftSplit split_shift(int32_t shift) {
  const double sh = shift * 15.0 / 32767.0;
  const int32_t d = floor_to_int(sh);
  return {d, static_cast<float>(sh - d)};
}

// The decoder holds shape values in 0..32767, but a word of 32768 or more read as signed
// arrives negative and would drive the tilt, the lookup position and the shift out of
// their ranges (runaway amplitudes, NaN, undefined conversions). Holding the builder's
// own inputs in range keeps a build finite whatever reaches it.
int32_t clamp_shape_value(int32_t v) { return std::clamp(v, 0, kShapeMax); }

// Base wave 0 is the rising ramp, 1 the narrow pulse with sloped edges.
constexpr int32_t kBaseWaves = 2;

// Mode 1 plays the pulse; any other mode plays the ramp, the wave of a new record.
int32_t base_wave_of(int32_t mode) { return mode == 1 ? 1 : 0; }

void make_base_wave(int32_t wave, float* a) {
  if (wave == 1) {
    for (int32_t i = 0; i < 42; ++i) a[i] = static_cast<float>(-8192 + 8 * i);
    for (int32_t i = 42; i < kSize; ++i) a[i] = static_cast<float>(8192 - 8 * (i - 42));
  } else {
    for (int32_t i = 0; i < kSize; ++i) a[i] = static_cast<float>(-8192 + 64 * i);
  }
}

// Advances harmonic k by a pseudo-random angle scaled by shape, and scales it by
// g^(k - 1), where g rises from 0 at width 0 to exactly 1 at width 32767.
void turn_and_tilt(const float* spectrum, float* out, const PhaseNoiseTable& noise, int32_t shape,
                   int32_t width, TurnWork& work, const TableKernels& kernels) {
  // Turns span [0, 1.3 pi) as the 23-bit noise entries span [0, 2^23).
  constexpr double kTurnPerNoise = std::numbers::pi * 1.3 / 8388608.0;
  constexpr double kPerShape = 1.0 / 32767.0;
  // The turns depend on shape alone and the amplitudes on width alone, and a build that
  // moves another value keeps them.
  if (work.shape != shape) {
    // Entry 0 is no harmonic's; it only fills the pair.
    for (int32_t k = 0; k < kHalf; ++k) {
      work.angle[static_cast<size_t>(k)] = kTurnPerNoise * noise[k] * shape * kPerShape;
    }
    // One reduction for each angle's sine and cosine: the bits of maths::sin and maths::cos.
    kernels.sines_and_cosines(work.angle.data(), work.sine.data(), work.cosine.data(), kHalf);
    work.shape = shape;
  }
  if (work.width != width) {
    const auto w = static_cast<float>(width / 32767.0);
    const double g = w * maths::pow(0.7, w - 1.0);
    // Each power from the one below, one rounding at a time; entry 0 is no harmonic's.
    double amplitude = 1.0;
    for (int32_t k = 1; k < kHalf; ++k) {
      work.amplitude[static_cast<size_t>(k)] = amplitude;
      amplitude *= g;
    }
    work.width = width;
  }
  kernels.turn(spectrum, out, work.cosine.data(), work.sine.data(), work.amplitude.data());
}

// The wave reads itself as a lookup table with m from 1/64 to 4/64 (TableKernels).
double self_lookup_slope(int32_t strength) {
  const double s = strength / 32767.0;
  return (s * (2.0 * s + 1.0) + 1.0) / 64.0;
}

}  // namespace

void shift_spectrum(const float* spectrum, int32_t shift, float* out) {
  const auto [d, f] = split_shift(shift);
  table_kernel_loops::shift_spectrum<ScalarSlot>(spectrum, out, d, f);
}

namespace {

// band_limit() with the shift split, which the builder works out once for all its levels.
void limit_band(const float* spectrum, const float* shifted, ShiftSplit split, int32_t count,
                int32_t frame, float* out, int32_t stride) {
  const auto [d, f] = split;
  const int32_t half = frame / 2;  // slot of the frame's top cosine bin; S_k sits at half + k
  out[0] = shifted[0];
  // A level whose harmonics all shift past its limit keeps only the mean.
  if (count - d <= 1) return;
  // Below the limit every bin is the whole shift's; bins up to d are empty there too.
  // A frame of its own takes its bins as whole runs.
  if (stride == 1) {
    std::copy(shifted + d + 1, shifted + count + 1, out + d + 1);
    std::copy(shifted + kHalf + d + 1, shifted + kHalf + count, out + half + d + 1);
  } else {
    for (int32_t s = d + 1; s <= count; ++s) out[s * stride] = shifted[s];
    for (int32_t s = d + 1; s < count; ++s) out[(half + s) * stride] = shifted[kHalf + s];
  }
  if (count < half) {
    // The sine bin at the limit keeps only the upper share of the harmonic below it: the
    // lower share of the harmonic that would add to it lies past the limit. A sine share
    // on bin 128 has no slot.
    const double im = spectrum[kHalf + count - d - 1];
    out[(half + count) * stride] = static_cast<float>(f * im);
  } else if (frame < kSize) {
    // Every pass before the frame adds an empty bin to each kept one, which changes nothing
    // but the sign of a zero (which no table sample keeps), and the last of them doubles the
    // bin that lands on the frame's top, exactly.
    out[count * stride] = shifted[count] + shifted[count];
  }
}

}  // namespace

void band_limit(const float* spectrum, const float* shifted, int32_t shift, int32_t count,
                int32_t frame, float* out, int32_t stride) {
  limit_band(spectrum, shifted, split_shift(shift), count, frame, out, stride);
}

void shift_and_band_limit(const float* spectrum, int32_t shift, int32_t count, float* out) {
  std::array<float, kSize> shifted;
  shift_spectrum(spectrum, shift, shifted.data());
  std::fill(out, out + kSize, 0.0f);
  band_limit(spectrum, shifted.data(), shift, count, kSize, out, 1);
}

TableBuilder::TableBuilder(SimdLevel level)
    : scratch_a_{},
      scratch_b_{},
      wave_{},
      kernels_(&table_kernels(level)),
      level_spectra_{},
      level_samples_{},
      level_work_{},
      twiddles_(fft_.cosine.data()),
      base_spectra_{} {
  for (int32_t wave = 0; wave < kBaseWaves; ++wave) {
    make_base_wave(wave, scratch_a_.data());
    fft_.forward(scratch_a_.data(), base_spectra_.data() + wave * kSize);
  }
}

void TableBuilder::build(const OscillatorSettings& settings, WaveTable& table) {
  const int32_t shape = clamp_shape_value(settings.shape.current);
  const int32_t strength = clamp_shape_value(settings.strength.current);
  const int32_t width = clamp_shape_value(settings.width.current);
  const int32_t shift = clamp_shape_value(settings.shift.current);
  float* a = scratch_a_.data();
  float* b = scratch_b_.data();

  // Only the shift acts after this stage: a build that moves the shift alone starts from
  // the spectrum that the last build left in a.
  const ShapedKey key{base_wave_of(settings.mode), shape, strength, width};
  if (shaped_ != key) {
    // The level arrays are free until the levels: the transforms' work.
    float* work = level_work_.data();
    // A build that moves the strength alone starts from the wave that the last one made.
    const WaveKey wave_key{key.base_wave, shape, width};
    float* wave = wave_.data();
    if (waved_ != wave_key) {
      // The base wave's spectrum, as forward() gives it.
      const float* base = base_spectra_.data() + key.base_wave * kSize;
      turn_and_tilt(base, b, noise_, shape, width, turn_work_, *kernels_);
      kernels_->inverse(b, wave, work, twiddles_);
      RealFft::normalise(wave);
      waved_ = wave_key;
    }
    kernels_->self_lookup(wave, b, self_lookup_slope(strength));
    // Scaled once here, so that each level's inverse gives the wave at its own scale.
    kernels_->forward(b, a, work, twiddles_);
    RealFft::normalise(a);
    shaped_ = key;
  }

  const ShiftSplit split = split_shift(shift);
  kernels_->shift_spectrum(a, b, split.d, split.f);
  build_levels(a, b, split.d, split.f, table);
}

void TableBuilder::build_levels(const float* spectrum, const float* shifted, int32_t whole,
                                float fraction, WaveTable& table) {
  const ShiftSplit split{whole, fraction};
  const int32_t w = kernels_->level_lanes;
  float* in = level_spectra_.data();
  float* out = level_samples_.data();
  float* work = level_work_.data();
  int32_t first = 0;
  for (; first < kernels_->levels_alone; ++first) {
    const int32_t size = kSize >> first;
    // Level 0 keeps every bin of the shift: its spectrum is the shifted one.
    const float* frame = shifted;
    if (first > 0) {
      std::fill(in, in + size, 0.0f);
      limit_band(spectrum, shifted, split, kHalf >> first, size, in, 1);
      frame = in;
    }
    kernels_->inverse_level(frame, out, work, twiddles_, first);
    kernels_->store_samples(out, table.level(first), size);
  }
  for (; first < kTableLevels; first += w) {
    const int32_t frame_shift = std::min(first, 6);
    const int32_t size = kSize >> frame_shift;
    std::fill(in, in + size * w, 0.0f);
    // A group past the last level leaves its spare lanes' spectra empty.
    const int32_t lanes = std::min(w, kTableLevels - first);
    for (int32_t lane = 0; lane < lanes; ++lane) {
      limit_band(spectrum, shifted, split, kHalf >> (first + lane), size, in + lane, w);
    }
    kernels_->inverse_frames(in, out, work, fft_.cosine.data(), fft_.bit_reverse.data(), first);
    for (int32_t lane = 0; lane < lanes; ++lane) {
      const int32_t level = first + lane;
      const int32_t step = level - frame_shift;
      int16_t* slots = table.level(level);
      const int32_t length = kSize >> level;
      for (int32_t j = 0; j < length; ++j) slots[j] = to_table_sample(out[(j << step) * w + lane]);
    }
  }
}
