// Band-limited playback of one wave table with a step-correction kernel.
#pragma once

#include <cstdint>

#include "params/oscillator_settings.h"
#include "voice/chunk_size.h"

struct WaveTable;

class TableOscillator {
 public:
  static constexpr int kRingSize = 16;  // one slot per kernel tap

  // The table level an increment plays, with its index shift and sub-index mask.
  struct Level {
    int level;
    int shift;
    uint32_t mask;
  };

  explicit TableOscillator(const OscillatorSettings& settings) : settings_(settings) {}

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
  // The ring unrolled for one block: entry k is output k samples from the block's start.
  // Held values and step corrections accumulate apart, the corrections of a step at
  // sample i in lane i mod 2, so that the updates of neighbouring samples, which overlap,
  // never wait for each other's stores. All sums are exact: the split changes no result.
  static constexpr int kLanes = 2;
  struct Line {
    static constexpr int kLength = kChunkSize + kRingSize;
    int32_t seed[kLength];
    int32_t correction[kLanes][kLength];

    int32_t at(int32_t k) const {
      int32_t sum = seed[k];
      for (int lane = 0; lane < kLanes; ++lane) sum += correction[lane][k];
      return sum;
    }
  };

  void play(Line& line, int32_t count, uint32_t increment, const WaveTable& table);
  void fall_silent(Line& line, int32_t count);

  const OscillatorSettings& settings_;
  double frequency_ = 0.0;  // Hz
  uint32_t phase_ = 0;      // one table cycle is 2^32
  uint32_t last_index_ = 0;
  int32_t last_value_ = 0;  // the held table sample
  // The 16-slot ring, stored from the slot output next on: entry k is output k samples
  // from now. Each holds a held value times 256 plus the corrections added since.
  int32_t pending_[kRingSize] = {};
};
