// The output level our hosts set from MIDI volume and expression, moved without clicks.
#pragma once

#include <cstddef>
#include <cstdint>

// A gain that jumps before the music starts and otherwise moves to each new value in a
// straight line over kRampSeconds, short enough to follow a fader and long enough that a
// change never clicks. At exactly 1 with no ramp running, samples pass untouched.
class OutputGain {
 public:
  static constexpr double kRampSeconds = 0.005;

  explicit OutputGain(int32_t sample_rate);

  // The gain from the next sample on, without a ramp.
  void jump_to(float gain);
  // A ramp from the present gain to `gain`, starting at the next sample.
  void move_to(float gain);
  void process(float* samples, size_t count);
  float gain() const { return gain_; }

 private:
  int32_t ramp_samples_;
  float gain_ = 1.0f;
  float target_ = 1.0f;
  float step_ = 0.0f;
  int32_t ramp_left_ = 0;
};
