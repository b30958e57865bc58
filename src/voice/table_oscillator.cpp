// Band-limited playback of one wave table with a step-correction kernel.
#include "voice/table_oscillator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "voice/chunk_size.h"
#include "voice/level_mask_table.h"
#include "voice/step_kernel.h"
#include "wavesynth/wave_table.h"

namespace {

constexpr int kFirstLevelShift = 24;  // level 0 reads the phase's top 8 bits
constexpr uint32_t kLeastIncrement = 64;  // the sub-sample division needs increment >> 6 > 0
constexpr double kHalfCycle = 2147483648.0;  // an increment of 2^31 is half the sample rate

// The kernel by sub-sample phase: the 16 taps of one crossing time side by side.
struct StepColumns {
  int32_t taps[kKernelPhases][kKernelTaps];
};

constexpr StepColumns make_step_columns() {
  StepColumns c{};
  for (int j = 0; j < kKernelPhases; ++j) {
    for (int t = 0; t < kKernelTaps; ++t) c.taps[j][t] = kStepKernel.at(t, j);
  }
  return c;
}

// Laid out at compile time from the constant kernel.
constexpr StepColumns kStepColumns = make_step_columns();

// Adds the transition of one step of d / 8 units of the held value (d = step >> 3)
// to the 16 entries from `slots` on.
inline void add_step(int32_t* __restrict slots, int32_t d, const int32_t* __restrict column) {
  for (int t = 0; t < kKernelTaps; ++t) slots[t] += (column[t] * d) >> 4;
}

}  // namespace

TableOscillator::Level TableOscillator::level_for(uint32_t increment) {
  const int shift = std::max(static_cast<int>(std::bit_width(increment)), kFirstLevelShift);
  const int level = shift - kFirstLevelShift;
  return {level, shift, kLevelMaskTable.masks[level]};
}

uint32_t TableOscillator::playable_increment(double frequency, double phase_scale) {
  // A negative frequency plays at its magnitude.
  const double magnitude = std::fabs(frequency * phase_scale);
  // At or above half the sample rate no level can hold a sample per output sample: silence.
  // The test also sends NaN and infinity there.
  if (!(magnitude < kHalfCycle)) return 0;
  const auto increment = static_cast<uint32_t>(magnitude);  // truncates toward zero
  // Too slow for the sub-sample division: play the slowest increment that has one.
  return (increment >> 6) == 0 ? kLeastIncrement : increment;
}

void TableOscillator::render_block(float* out, int32_t count) {
  // The work buffers below hold one chunk; longer blocks go as consecutive chunks.
  for (; count > kChunkSize; count -= kChunkSize, out += kChunkSize) render_block(out, kChunkSize);
  if (count <= 0) return;

  Line line{};
  std::copy(std::begin(pending_), std::end(pending_), line.seed);

  const WaveTable* table = settings_.table;
  const uint32_t increment = playable_increment(frequency_, settings_.phase_scale);
  // An oscillator without a table yet plays silence rather than reading through null.
  if (table == nullptr || increment == 0) {
    fall_silent(line, count);
  } else {
    play(line, count, increment, *table);
  }

  // Whole-chunk loops: entries past count are computed and dropped.
  float block[kChunkSize];
  for (int32_t i = 0; i < kChunkSize; ++i) block[i] = static_cast<float>(line.at(i) >> 8);
  std::copy(block, block + count, out);
  for (int k = 0; k < kRingSize; ++k) pending_[k] = line.at(count + k);
}

void TableOscillator::play(Line& line, int32_t count, uint32_t increment, const WaveTable& table) {
  const Level lv = level_for(increment);
  const int16_t* samples = table.level(lv.level);
  const uint32_t mask = lv.mask;
  const int shift = lv.shift;
  const uint32_t divisor = increment >> 6;
  const StepColumns& columns = kStepColumns;

  uint32_t phase = phase_;
  uint32_t last_index = last_index_;
  int32_t last_value = last_value_;
  for (int32_t i = 0; i < count; ++i) {
    phase += increment;
    const uint32_t index = phase >> shift;
    if (index != last_index) {
      const int32_t next = samples[index];
      // Time since the table boundary was crossed, in 64ths of an output sample.
      const uint32_t j = ((phase & mask) / divisor) & 63u;
      add_step(line.correction[i & (kLanes - 1)] + i, (next - last_value) >> 3, columns.taps[j]);
      last_value = next;
      last_index = index;
    }
    line.seed[i + kRingSize] = last_value * 256;
  }
  phase_ = phase;
  last_index_ = last_index;
  last_value_ = last_value;
}

// Silence is reached like any other change of the held value: one kernel step to 0 at
// the first sample, then the line drains. The phase waits.
void TableOscillator::fall_silent(Line& line, int32_t count) {
  if (last_value_ != 0) {
    add_step(line.correction[0], (0 - last_value_) >> 3, kStepColumns.taps[0]);
    last_value_ = 0;
  }
  for (int32_t i = 0; i < count; ++i) line.seed[i + kRingSize] = 0;
}
