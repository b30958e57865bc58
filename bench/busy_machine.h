// The whole machine with every feature on, as the machine benchmarks drive it.
#pragma once

#include <cstdint>

#include "params/param_index.h"
#include "plugin/machine_driver.h"

namespace busy_machine {

constexpr int32_t kSampleRate = 44100;
constexpr int32_t kHostBlock = 256;
constexpr int32_t kBlocksPerTick = 20;  // about 116 ms ticks
constexpr int32_t kVoices = 16;

// Every voice plays both slots, slot 2's double oscillator is on, the filter envelope
// moves, and both oscillators' shape values glide back and forth so that a table is
// built in every render call.
inline void set_up(MachineDriver& driver) {
  driver.start(kVoices);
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

inline void glide_and_retrigger(MachineDriver& driver, int tick) {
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

// A machine set up so, rendering host block after host block with a tick every
// kBlocksPerTick blocks.
class Session {
 public:
  explicit Session(bool lanes) : driver_(kSampleRate, kHostBlock * kBlocksPerTick) {
    driver_.view().set_voices_in_lanes(lanes);
    set_up(driver_);
  }

  bool render_block() {
    if (++block_ == kBlocksPerTick) {
      block_ = 0;
      glide_and_retrigger(driver_, ++tick_);
    }
    return driver_.render(out_, kHostBlock);
  }

  MachineDriver& driver() { return driver_; }

 private:
  MachineDriver driver_;
  int block_ = 0;
  int tick_ = 0;
  float out_[kHostBlock] = {};
};

}  // namespace busy_machine
