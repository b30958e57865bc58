// The whole machine with every feature on, as the machine benchmarks play it, on any
// driver that writes parameters and notes, ticks and renders.
#pragma once

#include <cstdint>

#include "params/param_index.h"

namespace busy_machine {

constexpr int32_t kSampleRate = 44100;
constexpr int32_t kHostBlock = 256;
constexpr int32_t kBlocksPerTick = 20;  // about 116 ms ticks
constexpr int32_t kVoices = 16;

// Every voice plays both slots, slot 2's double oscillator is on, the filter envelope
// moves, and both oscillators' shape values glide back and forth so that a table is
// built in every render call. The driver's machine plays kVoices tracks, its globals at
// their defaults.
template <typename Driver>
void set_up(Driver& driver) {
  driver.set(kOsc2Mix, 20000);
  driver.set(kOsc2Double, 20000);
  driver.set(kOsc2DblPitch, 17000);
  driver.set(kOsc2DblPitchLin, 18000);
  driver.set(kOsc2Mode, 1);
  driver.set(kFilter1Emph, 24000);
  driver.set(kFilter1Envelope, 28000);
  driver.set(kFilterDecay, 70);
  driver.set(kFilterSustain, 20);
  driver.set(kSustain, 100);
  for (int32_t t = 0; t < kVoices; ++t)
    driver.note(t, static_cast<uint8_t>(0x31 + 16 * (t % 5) + t % 12), 128);
  driver.tick();
}

template <typename Driver>
void glide_and_retrigger(Driver& driver, int tick) {
  const int32_t shape = tick % 2 == 0 ? 32767 : 0;
  driver.set(kOsc1Shape, shape);
  driver.set(kOsc2Shape, 32767 - shape);
  driver.set(kOsc1Strength, shape / 2);
  driver.set(kOsc2Shift, shape / 3);
  // Retrigger a few voices so the filter envelopes keep moving.
  for (int32_t t = tick % 4; t < kVoices; t += 4)
    driver.note(t, static_cast<uint8_t>(0x41 + t % 12), 128);
  driver.tick();
}

// Plays the workload on a driver, host block after host block with a tick every
// kBlocksPerTick blocks.
template <typename Driver>
class Player {
 public:
  explicit Player(Driver& driver) : driver_(driver) { set_up(driver_); }

  // The next host block, kHostBlock samples into out; answers whether the machine sounded.
  bool render_block(float* out) {
    if (++block_ == kBlocksPerTick) {
      block_ = 0;
      glide_and_retrigger(driver_, ++tick_);
    }
    return driver_.render(out, kHostBlock);
  }

 private:
  Driver& driver_;
  int block_ = 0;
  int tick_ = 0;
};

}  // namespace busy_machine
