// Index of every parameter in the machine's parameter table.
#pragma once

#include <cstdint>

// Numbers the parameters consecutively from kOsc1Mode at 0 to kDelay at 40. The order alone sets
// the values, so inserting or moving a name renumbers those after it, and the table must follow.
enum ParamIndex : uint32_t {
  kOsc1Mode, kOsc1Shape, kOsc1Strength, kOsc1Width, kOsc1Shift, kOsc1Pitch,
  kOsc1Attack, kOsc1Decay, kOsc1Sustain, kOsc1Release, kOsc1Mix,
  kOsc2Mode, kOsc2Shape, kOsc2Strength, kOsc2Width, kOsc2Shift, kOsc2Pitch,
  kOsc2Double, kOsc2DblPitch, kOsc2DblPitchLin,
  kOsc2Attack, kOsc2Decay, kOsc2Sustain, kOsc2Release, kOsc2Mix,
  kFilter1Cut, kFilter1Emph, kFilter1Envelope, kFilter1KeyTrack, kFilter1Mode,
  kFilterAttack, kFilterDecay, kFilterSustain, kFilterRelease,
  kAttack, kDecay, kSustain, kRelease,
  kNote, kVelocity, kDelay,
};
