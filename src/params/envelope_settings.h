// Shape of one envelope kind, shared by that envelope in every voice.
#pragma once

#include <cstdint>

struct EnvelopeSettings {
  float attack_coef = 0.0f;   // fraction of the distance to 1.0 covered per attack sample
  int32_t attack_length = 0;  // samples
  float decay_coef = 0.0f;
  float sustain = 0.0f;  // level the decay approaches; byte / 127
  float release_coef = 0.0f;
};

// Segment length in samples (not rounded) of a time byte at the sample rate in Hz: 0.1 ms
// at 0 rising exponentially to about 25 s at 127.
double segment_samples(int32_t x, double sample_rate);

// What a segment of n samples makes of each field: the attack lasts n rounded up and the
// three stages cover three quarters of their distance in n samples.
void set_attack(EnvelopeSettings& settings, double n);
void set_decay(EnvelopeSettings& settings, double n);
void set_release(EnvelopeSettings& settings, double n);
// The level the decay approaches.
void set_sustain(EnvelopeSettings& settings, double level);
