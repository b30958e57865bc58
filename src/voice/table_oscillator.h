// Band-limited playback of one wave table with a step-correction kernel.
#pragma once

#include <cstdint>

#include "params/oscillator_settings.h"
#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"
#include "maths/simd_level.h"

struct WaveTable;

class TableOscillator {
 public:
  static constexpr int kRingSize = kOscillatorRing;  // one slot per kernel tap

  // The table level an increment plays, with its index shift and sub-index mask.
  struct Level {
    int level;
    int shift;
    uint32_t mask;
  };

  // The block loop runs on the best kernels this CPU has, or on the given ones; every
  // kernel plays the same samples.
  explicit TableOscillator(const OscillatorSettings& settings,
                           const LaneKernels& kernels = lane_kernels(best_simd_level()))
      : settings_(settings), kernels_(&kernels) {}

  // Level of the most detailed table whose samples each last longer than one output
  // sample; every increment below 2^23 plays level 0. increment must lie in 64..2^31 - 1.
  static Level level_for(uint32_t increment);

  // The increment a frequency in Hz plays at a phase scale of 2^32 / sample rate, or 0
  // for silence.
  static uint32_t playable_increment(double frequency, double phase_scale);

  // Overwrites out[0..count-1] with the next samples, in table units.
  void render_block(float* out, int32_t count);

  void set_frequency(double frequency) { frequency_ = frequency; }
  double frequency() const { return frequency_; }
  uint32_t phase() const { return phase_; }
  uint32_t last_index() const { return last_index_; }
  int32_t last_value() const { return last_value_; }
  // The ring entry output k samples from now (k 0..15).
  int32_t pending(int k) const { return pending_[k]; }

 private:
  // seed[16 + i] receives the held value after sample i, times 256; corrections[k] the
  // sum of the step corrections for the output k samples from the block's start,
  // k < count + 16.
  void play(int32_t* seed, int32_t* corrections, int32_t count, uint32_t increment,
            const WaveTable& table);
  void fall_silent(int32_t* seed, int32_t* corrections, int32_t count);

  const OscillatorSettings& settings_;
  const LaneKernels* kernels_;
  double frequency_ = 0.0;  // Hz
  uint32_t phase_ = 0;      // one table cycle is 2^32
  uint32_t last_index_ = 0;
  int32_t last_value_ = 0;  // the held table sample
  // The 16-slot ring, stored from the slot output next on: entry k is output k samples
  // from now. Each holds a held value times 256 plus the corrections added since.
  int32_t pending_[kRingSize] = {};
};
