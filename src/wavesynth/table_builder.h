// Synthesises an oscillator's wave table from its mode and four shape values.
#pragma once

#include <algorithm>
#include <cstdint>

#include "params/oscillator_settings.h"
#include "wavesynth/owned_array.h"
#include "wavesynth/phase_noise_table.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/table_store.h"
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

// The rebuild step loads snapshot, target, new_table and busy; build() then fills
// new_table and installs it in *target, releasing the table it replaces.
struct TableBuilder {
  TableStore& store;
  OscillatorSettings snapshot;  // copy of the record being rebuilt
  uint8_t busy = 0;             // nonzero while a build is pending
  PhaseNoiseTable noise;
  OwnedArray<float> scratch_a;
  OwnedArray<float> scratch_b;
  OwnedArray<float> scratch_c;
  WaveTable* new_table = nullptr;  // the block being filled, already in the store
  WaveTable** target = nullptr;    // the record's table field (not snapshot's)
  RealFft fft;
  // The unscaled spectra of the two base waves, ramp then pulse: the first transform of
  // every build, done once at construction.
  OwnedArray<float> base_spectra;

  // Throws std::bad_alloc.
  explicit TableBuilder(TableStore& table_store);

  // Does nothing unless busy is set; otherwise builds and installs the whole table and
  // clears busy and new_table. Allocates nothing.
  void build();

  // Frees the builder's arrays and the transform's; safe to call again. A builder
  // whose arrays are released only clears busy when asked to build.
  void release_arrays();
};
