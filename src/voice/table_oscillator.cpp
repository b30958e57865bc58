// Band-limited playback of one wave table with a step-correction kernel.
#include "voice/table_oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice/chunk_size.h"
#include "voice/oscillator_kernel.h"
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

void TableOscillator::play_otherwise(float* out, int32_t count, bool adds, double gain) {
  // The kernels render one chunk at a time; longer blocks go as consecutive chunks.
  for (; count > kChunkSize; count -= kChunkSize, out += kChunkSize) {
    play(out, kChunkSize, adds, gain);
  }
  if (count <= 0) return;
  if (!still_playing()) play_anew(settings_.phase_scale);
  // An oscillator without a table yet plays silence rather than reading through null.
  if (settings_.table == nullptr || playing_.increment == 0) {
    fall_silent(out, count, adds, gain);
    return;
  }
  play(out, count, adds, gain);
}

const TableOscillator::Playing& TableOscillator::play_anew(double scale) {
  const uint32_t increment = playable_increment(frequency_, scale);
  playing_ = {frequency_, scale, increment, {}, 0, 0};
  if (increment != 0) {
    playing_.level = level_for(increment);
    using Quotient = oscillator_kernel::ExactQuotient<TableOscillator>;
    playing_.quotient_multiplier = Quotient::multiplier_of(increment >> 6);
    playing_.quotient_log2 = Quotient::log2_ceiling(increment >> 6);
  }
  playing_known_ = true;
  return playing_;
}

// Silence is reached like any other change of the held value: one kernel step to 0 at
// the first sample, then the line drains. The phase waits.
void TableOscillator::fall_silent(float* out, int32_t count, bool adds, double gain) {
  // The ring unrolled for the block, held values (seed) and corrections apart.
  int32_t seed[kChunkSize + kRingSize];
  int32_t corrections[kChunkSize + kRingSize];
  std::memcpy(seed, state_.ring, sizeof state_.ring);
  std::fill(seed + kRingSize, seed + count + kRingSize, 0);
  std::fill(corrections, corrections + count + kRingSize, 0);
  if (state_.last_value != 0) {
    const int32_t d = (0 - state_.last_value) >> 3;
    for (int t = 0; t < kKernelTaps; ++t) corrections[t] += (kStepKernel.at(t, 0) * d) >> 4;
    state_.last_value = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t sample = (seed[i] + corrections[i]) >> 8;
    if (adds) {
      oscillator_kernel::Adds<TableOscillator>{gain}(out[i], sample);
    } else {
      oscillator_kernel::Writes<TableOscillator>{}(out[i], sample);
    }
  }
  for (int k = 0; k < kRingSize; ++k) state_.ring[k] = seed[count + k] + corrections[count + k];
}
