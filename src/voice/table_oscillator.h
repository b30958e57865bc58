// Band-limited playback of one wave table with a step-correction kernel.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "maths/simd_level.h"
#include "params/oscillator_settings.h"
#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"
#include "voice/level_mask_table.h"
#include "wavesynth/wave_table.h"

class TableOscillator {
 public:
  static constexpr int kRingSize = kOscillatorRing;  // one slot per kernel tap
  static constexpr int kFirstLevelShift = 24;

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
  // Inline, since every block asks it.
  static Level level_for(uint32_t increment) {
    // Level 0 reads the phase's top 8 bits.
    const int shift = std::max(static_cast<int>(std::bit_width(increment)), kFirstLevelShift);
    const int level = shift - kFirstLevelShift;
    return {level, shift, kLevelMaskTable.masks[level]};
  }

  // The increment a frequency in Hz plays at a phase scale of 2^32 / sample rate, or 0
  // for silence.
  static uint32_t playable_increment(double frequency, double phase_scale);

  // Overwrites out[0..count-1] with the next samples, in table units.
  void render_block(float* out, int32_t count) { play(out, count, false, 0.0); }

  // Adds the next samples at a gain: out[i] = float(out[i] + gain * sample) in double, so
  // that for a gain that is a float the sum is the one rounding.
  void add_block(float* out, int32_t count, double gain) { play(out, count, true, gain); }

  void set_frequency(double frequency) { frequency_ = frequency; }
  double frequency() const { return frequency_; }
  uint32_t phase() const { return state_.phase; }
  uint32_t last_index() const { return state_.last_index; }
  int32_t last_value() const { return state_.last_value; }
  // The ring entry output k samples from now (k 0..15).
  int32_t pending(int k) const { return state_.ring[k]; }

 private:
  // Inline, since every block of every oscillator comes through it: a chunk at a known
  // frequency with a table goes straight to the kernel, anything else the long way.
  void play(float* out, int32_t count, bool adds, double gain) {
    const WaveTable* table = settings_.table;
    if (count <= 0 || count > kChunkSize || table == nullptr || !still_playing() ||
        playing_.increment == 0) {
      play_otherwise(out, count, adds, gain);
      return;
    }
    const Playing& p = playing_;
    OscillatorJob job{.samples = table->level(p.level.level),
                      .out = out,
                      .state = &state_,
                      .gain = gain,
                      .increment = p.increment,
                      .shift = p.level.shift,
                      .count = count,
                      .quotient_multiplier = p.quotient_multiplier,
                      .quotient_log2 = p.quotient_log2,
                      .adds = adds};
    kernels_->oscillator(job);
  }
  void play_otherwise(float* out, int32_t count, bool adds, double gain);
  void fall_silent(float* out, int32_t count, bool adds, double gain);

  // What the block loop plays at a frequency and phase scale, worked out again only when
  // either has moved: both change at most once per render call, the blocks come 8 per call.
  struct Playing {
    double frequency;
    double phase_scale;
    uint32_t increment;  // 0 for silence
    Level level;
    // The kernel's sub-sample quotient by increment >> 6.
    uint32_t quotient_multiplier;
    int32_t quotient_log2;
  };
  // Whether playing_ holds what the current frequency and phase scale play. Compared bit
  // for bit: the same bits always play the same, a NaN too, which == would never find
  // equal to itself.
  bool still_playing() const {
    const double scale = settings_.phase_scale;
    return playing_known_ &&
           std::memcmp(&playing_.frequency, &frequency_, sizeof frequency_) == 0 &&
           std::memcmp(&playing_.phase_scale, &scale, sizeof scale) == 0;
  }
  const Playing& play_anew(double scale);

  const OscillatorSettings& settings_;
  const LaneKernels* kernels_;
  double frequency_ = 0.0;  // Hz
  OscillatorState state_ = {};
  Playing playing_ = {};
  bool playing_known_ = false;
};
