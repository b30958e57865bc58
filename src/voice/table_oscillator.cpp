// Band-limited playback of one wave table with a step-correction kernel.
#include "voice/table_oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice/chunk_size.h"
#include "voice/step_kernel.h"
#include "wavesynth/wave_table.h"

namespace {

constexpr uint32_t kLeastIncrement = 64;     // the sub-sample division needs increment >> 6 > 0
constexpr double kHalfCycle = 2147483648.0;  // an increment of 2^31 is half the sample rate

}  // namespace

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

  // The ring unrolled for one block: entry k is output k samples from the block's start.
  // Held values (seed) and step corrections accumulate apart; every sum is exact.
  int32_t seed[kChunkSize + kRingSize];
  int32_t corrections[kChunkSize + kOscillatorWindow];
  std::memcpy(seed, pending_, sizeof pending_);

  const WaveTable* table = settings_.table;
  const uint32_t increment = playable_increment(frequency_, settings_.phase_scale);
  // An oscillator without a table yet plays silence rather than reading through null.
  if (table == nullptr || increment == 0) {
    fall_silent(seed, corrections, count);
  } else {
    play(seed, corrections, count, increment, *table);
  }

  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>((seed[i] + corrections[i]) >> 8);
  for (int k = 0; k < kRingSize; ++k) pending_[k] = seed[count + k] + corrections[count + k];
}

void TableOscillator::play(int32_t* seed, int32_t* corrections, int32_t count, uint32_t increment,
                           const WaveTable& table) {
  const Level lv = level_for(increment);
  OscillatorJob job{
      table.level(lv.level), seed,       corrections, increment, lv.mask, lv.shift, count, phase_,
      last_index_,           last_value_};
  kernels_->oscillator(job);
  phase_ = job.phase;
  last_index_ = job.last_index;
  last_value_ = job.last_value;
}

// Silence is reached like any other change of the held value: one kernel step to 0 at
// the first sample, then the line drains. The phase waits.
void TableOscillator::fall_silent(int32_t* seed, int32_t* corrections, int32_t count) {
  std::fill(corrections, corrections + count + kRingSize, 0);
  if (last_value_ != 0) {
    const int32_t d = (0 - last_value_) >> 3;
    for (int t = 0; t < kKernelTaps; ++t) corrections[t] += (kStepKernel.at(t, 0) * d) >> 4;
    last_value_ = 0;
  }
  for (int32_t i = 0; i < count; ++i) seed[i + kRingSize] = 0;
}
