// The sections of the voice that the global parameters belong to, as the machine groups them.
#pragma once

#include <cstdint>

// In the order of the global block: each oscillator's wave, pitch and mix with its level
// envelope, then the filter, its envelope, and the amplitude envelope.
enum class ParamGroup : uint8_t {
  kOscillator1,
  kOscillator1Envelope,
  kOscillator2,
  kOscillator2Envelope,
  kFilter,
  kFilterEnvelope,
  kAmpEnvelope,
  kTrack,  // the track row: note, velocity, delay
};

// The group of a parameter by its index in the table; kTrack beyond the globals.
ParamGroup parameter_group(int32_t index);
// "Oscillator 1", "Oscillator 1 envelope", ..., "Amplitude envelope", "Track".
const char* group_name(ParamGroup group);
