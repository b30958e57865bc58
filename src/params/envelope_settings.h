// Shape of one envelope kind, shared by that envelope in every voice.
#pragma once

#include <cstdint>

struct EnvelopeSettings {
  float attack_coef = 0.0f;   // fraction of the distance to 1.0 covered per attack sample
  int32_t attack_length = 0;  // samples
  float decay_coef = 0.0f;
  float sustain = 0.0f;       // level the decay approaches; byte / 127
  float release_coef = 0.0f;
};

// Converts the four bytes attack, decay, sustain, release (0..128; 255 carries no value
// and leaves its field alone) into the record, for the given sample rate in Hz.
void decode_envelope_params(EnvelopeSettings& settings, const uint8_t* bytes, double sample_rate);
