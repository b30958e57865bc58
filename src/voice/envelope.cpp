// One-pole exponential envelope: attack toward 1, decay toward the sustain level, release to 0.
#include "voice/envelope.h"

#include <algorithm>

namespace {

// Runs one stage's step over buf[begin..end), each result stored as a float. Once a step
// leaves the value where it was, every later step does too, so the rest is filled at once.
template <typename Step>
float run_stage(float value, Step step, float* buf, int32_t begin, int32_t end) {
  for (int32_t i = begin; i < end; ++i) {
    const float next = step(static_cast<double>(value));
    if (next == value) {
      std::fill(buf + i, buf + end, value);
      return value;
    }
    value = next;
    buf[i] = value;
  }
  return value;
}

// value += (target - value) * coef per sample, in double.
float follow(float value, double target, double coef, float* buf, int32_t begin, int32_t end) {
  return run_stage(
      value, [=](double v) { return static_cast<float>(v + (target - v) * coef); }, buf, begin,
      end);
}

// The release's value -= value * coef, in the same manner.
float fall(float value, double coef, float* buf, int32_t begin, int32_t end) {
  return run_stage(
      value, [=](double v) { return static_cast<float>(v - v * coef); }, buf, begin, end);
}

}  // namespace

bool Envelope::render_block(float* buf, int32_t count) {
  int32_t begin = 0;
  if (stage_ == kAttack) {
    const int32_t left = attack_left_;
    attack_left_ = left - count;
    int32_t attack = count;
    if (attack_left_ < 0) {
      attack = std::max(left, 0);
      stage_ = kDecay;
    }
    value_ = follow(value_, 1.0, settings_.attack_coef, buf, 0, attack);
    if (stage_ == kAttack) return true;
    begin = attack;
  }
  // Tested once per block, never inside the attack; exactly the threshold goes on.
  if (value_ < kSilenceThreshold) {
    // A finished envelope's block reads as zeros: its oscillator stays silent and the
    // filter cutoff unmodulated.
    std::fill(buf + begin, buf + count, 0.0f);
    return false;
  }
  if (stage_ == kDecay) {
    value_ = follow(value_, settings_.sustain, settings_.decay_coef, buf, begin, count);
  } else {
    value_ = fall(value_, settings_.release_coef, buf, begin, count);
  }
  return true;
}
