// One-pole exponential envelope: attack toward 1, decay toward the sustain level, release to 0.
#pragma once

#include <cstdint>

#include "params/envelope_settings.h"

class Envelope {
 public:
  enum Stage : int32_t { kAttack = 0, kDecay = 1, kRelease = 2 };

  // Below this, an envelope in decay or release counts as finished.
  static constexpr float kSilenceThreshold = 5e-6f;

  // A new envelope stands finished in its release at 0.
  explicit Envelope(const EnvelopeSettings& settings) : settings_(settings) {}

  // Into the attack from the present value, for the settings' attack length.
  void start() {
    stage_ = kAttack;
    attack_left_ = settings_.attack_length;
  }

  // Into the release from the present value.
  void release() { stage_ = kRelease; }

  // Advances count samples (at most 32), writing the value after each step to buf.
  // Answers false when the envelope is finished: its value is below the threshold where
  // the block's decay or release work begins. The rest of the block is then zeros.
  bool render_block(float* buf, int32_t count);

  // The one stage a block runs in when it holds that stage throughout: value =
  // float(value + (target - value) * coef) per sample. The release's value - value * coef
  // is that step toward 0, operation for operation.
  struct Course {
    double target;
    double coef;
  };

  // Whether a block of count samples runs every sample in the present stage: an attack
  // that lasts the whole block, or a decay or release that has not finished.
  bool holds_stage(int32_t count) const {
    return stage_ == kAttack ? attack_left_ - count >= 0 : !(value_ < kSilenceThreshold);
  }
  Course course() const {
    switch (stage_) {
      case kAttack: return {1.0, settings_.attack_coef};
      case kDecay: return {settings_.sustain, settings_.decay_coef};
      default: return {0.0, settings_.release_coef};
    }
  }
  // Moves past a block of count samples that held its stage and was run elsewhere
  // (holds_stage was true), ending at value.
  void pass_block(int32_t count, float value) {
    if (stage_ == kAttack) attack_left_ -= count;
    value_ = value;
  }

  // Whether the envelope has finished: render_block would answer false at once, and
  // change nothing but the block.
  bool finished() const { return stage_ != kAttack && value_ < kSilenceThreshold; }

  int32_t stage() const { return stage_; }
  float value() const { return value_; }
  int32_t attack_left() const { return attack_left_; }

 private:
  const EnvelopeSettings& settings_;
  int32_t stage_ = kRelease;
  float value_ = 0.0f;
  int32_t attack_left_ = 0;  // attack samples still to run
};
