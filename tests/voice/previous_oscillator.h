// The table oscillator's block loop as it stood before its pre-shifted kernel rows, kept
// to show that the present loop plays the same bits, and to time the two side by side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "params/oscillator_settings.h"
#include "voice/chunk_size.h"
#include "voice/step_kernel.h"
#include "voice/table_oscillator.h"
#include "wavesynth/wave_table.h"

namespace voice_test {

// The kernel by sub-sample phase: the 16 taps of one crossing time side by side.
struct PreviousColumns {
  // Indexed phase first, the transpose of kStepKernel.at(tap, phase), so taps[j] is one contiguous
  // column for add_step.
  int32_t taps[kKernelPhases][kKernelTaps];
};

constexpr PreviousColumns make_previous_columns() {
  PreviousColumns c{};
  for (int j = 0; j < kKernelPhases; ++j) {
    for (int t = 0; t < kKernelTaps; ++t) c.taps[j][t] = kStepKernel.at(t, j);
  }
  return c;
}

inline constexpr PreviousColumns kPreviousColumns = make_previous_columns();

class PreviousOscillator {
 public:
  explicit PreviousOscillator(const OscillatorSettings& settings) : settings_(settings) {}

  void set_frequency(double frequency) { frequency_ = frequency; }
  uint32_t phase() const { return phase_; }
  uint32_t last_index() const { return last_index_; }
  int32_t last_value() const { return last_value_; }
  int32_t pending(int k) const { return pending_[k]; }

  // Sums run in 1/256 of a sample unit: pending_ seeds the first 16 slots, play or fall_silent
  // adds the rest, and the 16 sums past count become the next pending_. A count of zero or less
  // changes no state.
  void render_block(float* out, int32_t count) {
    for (; count > kChunkSize; count -= kChunkSize, out += kChunkSize)
      render_block(out, kChunkSize);
    if (count <= 0) return;
    Line line{};
    std::copy(std::begin(pending_), std::end(pending_), line.seed);
    const WaveTable* table = settings_.table;
    const uint32_t increment =
        TableOscillator::playable_increment(frequency_, settings_.phase_scale);
    if (table == nullptr || increment == 0) {
      fall_silent(line, count);
    } else {
      play(line, count, increment, *table);
    }
    float block[kChunkSize];
    for (int32_t i = 0; i < kChunkSize; ++i) block[i] = static_cast<float>(line.at(i) >> 8);
    std::copy(block, block + count, out);
    for (int k = 0; k < 16; ++k) pending_[k] = line.at(count + k);
  }

 private:
  static constexpr int kLanes = 2;
  struct Line {
    // The 16 extra slots take the tail of a step at a full chunk's last sample.
    static constexpr int kLength = kChunkSize + 16;
    int32_t seed[kLength];
    int32_t correction[kLanes][kLength];
    int32_t at(int32_t k) const { return seed[k] + correction[0][k] + correction[1][k]; }
  };

  // Each tap's product is rounded down on its own, so merging steps first would change bits. d is
  // an eighth of the step: 65535 times a tap of 35140 would overflow int32_t.
  static void add_step(int32_t* __restrict slots, int32_t d, const int32_t* __restrict column) {
    for (int t = 0; t < kKernelTaps; ++t) slots[t] += (column[t] * d) >> 4;
  }

  void play(Line& line, int32_t count, uint32_t increment, const WaveTable& table) {
    const TableOscillator::Level lv = TableOscillator::level_for(increment);
    const int16_t* samples = table.level(lv.level);
    // Needs an increment of at least 64, or the division below is by zero.
    const uint32_t divisor = increment >> 6;
    uint32_t phase = phase_;
    uint32_t last_index = last_index_;
    int32_t last_value = last_value_;
    for (int32_t i = 0; i < count; ++i) {
      phase += increment;
      const uint32_t index = phase >> lv.shift;
      if (index != last_index) {
        const int32_t next = samples[index];
        // Phase past the boundary in 64ths of an increment: for increment 2^24 and 2^23 past, 2^23
        // / 2^18 = 32. The truncated divisor can give 64, so the mask keeps j inside the table.
        const uint32_t j = ((phase & lv.mask) / divisor) & 63u;
        add_step(line.correction[i & (kLanes - 1)] + i, (next - last_value) >> 3,
                 kPreviousColumns.taps[j]);
        last_value = next;
        last_index = index;
      }
      // A step at i corrects slots i to i + 15; from i + 16 on the new value stands whole, with
      // the low bits that >> 3 dropped.
      line.seed[i + 16] = last_value * 256;
    }
    phase_ = phase;
    last_index_ = last_index;
    last_value_ = last_value;
  }

  // phase_ and last_index_ stay put for a later resume; last_value_ becomes 0, so only the first
  // silent block adds a step.
  void fall_silent(Line& line, int32_t count) {
    if (last_value_ != 0) {
      add_step(line.correction[0], (0 - last_value_) >> 3, kPreviousColumns.taps[0]);
      last_value_ = 0;
    }
    for (int32_t i = 0; i < count; ++i) line.seed[i + 16] = 0;
  }

  const OscillatorSettings& settings_;
  double frequency_ = 0.0;
  uint32_t phase_ = 0;
  uint32_t last_index_ = 0;
  int32_t last_value_ = 0;
  int32_t pending_[16] = {};
};

}  // namespace voice_test
