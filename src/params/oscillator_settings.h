// One oscillator slot's settings, shared by all voices and the table builder.
#pragma once

#include <cstdint>

#include "params/smoothed.h"

struct WaveTable;

struct OscillatorSettings {
  int32_t mode = 0;     // base wave: 0 ramp, 1 pulse
  uint8_t changed = 0;  // set by tick when the mode takes a new value
  SmoothedInt shape{0, 0};
  SmoothedInt strength{0, 0};
  // One below its target, so that the first smoothing step asks for a table.
  SmoothedInt width{32766, 32767};
  SmoothedInt shift{0, 0};
  SmoothedValue pitch{0.5, 0.5};  // normalised, 0.5 plays the note itself
  SmoothedValue double_level{0.0, 0.0};
  SmoothedValue double_pitch{0.5, 0.5};
  SmoothedValue double_pitch_lin{0.0, 0.0};  // Hz, -20..+20
  SmoothedValue mix{0.0, 0.0};
  WaveTable* table = nullptr;  // owned by the machine's table store
  // The phase increment per hertz of the slot's oscillators, 2^32 over the machine's
  // sample rate; initialise sets it, 44100 Hz until then.
  double phase_scale = 4294967296.0 / 44100.0;

  // One smoothing step of every field; answers whether the wave table is stale
  // (a shape value moved or the mode changed since the previous step).
  bool smooth();
};

// The mode byte as tick writes it: only the two base waves exist, so any other value keeps
// the mode; a mode other than the one in force marks the record for a rebuild.
void set_oscillator_mode(OscillatorSettings& settings, double mode);

// Frequency ratio of a normalised pitch: 0 -> 0.5, 0.5 -> exactly 1, 1 -> 2, flat at
// the centre and at both ends (2^s with s = (1 - cos t) / 2 carrying the sign of t).
double pitch_ratio(double x);
