// Output gain ramps.
#include "playback/output_gain.h"

#include <algorithm>
#include <cmath>

// Scales samples by a gain that ramps linearly to its target, with the ramp's progress kept
// between process calls.
OutputGain::OutputGain(int32_t sample_rate)
    : ramp_samples_(std::max(1, static_cast<int32_t>(std::lround(kRampSeconds * sample_rate)))) {}

void OutputGain::jump_to(float gain) {
  gain_ = gain;
  target_ = gain;
  ramp_left_ = 0;
}

void OutputGain::move_to(float gain) {
  // Repeating the current target mid-ramp does not restart the ramp.
  if (gain == target_) return;
  target_ = gain;
  ramp_left_ = ramp_samples_;
  step_ = (target_ - gain_) / static_cast<float>(ramp_samples_);
}

void OutputGain::process(float* samples, size_t count) {
  size_t i = 0;
  for (; i < count && ramp_left_ > 0; ++i) {
    // The last step takes the target itself, so rounding cannot keep the gain from reaching
    // exactly 1.
    gain_ = --ramp_left_ == 0 ? target_ : gain_ + step_;
    samples[i] *= gain_;
  }
  if (gain_ == 1.0f) return;
  for (; i < count; ++i) samples[i] *= gain_;
}
