// The filter settings shared by every voice's filter, smoothed once per render call.
#pragma once

#include <cstdint>

#include "params/smoothed.h"

struct FilterSettings {
  SmoothedValue cutoff{0.5, 0.5};        // cycles per sample
  SmoothedValue emphasis{1.414, 1.414};  // damping q; 1.414 is about Butterworth, below 0 oscillates
  SmoothedValue env_amount{0.0, 0.0};    // cutoff scales by e^(env_amount * envelope)
  SmoothedValue key_track{0.0, 0.0};     // cutoff scales by (key frequency / 440)^key_track
  int32_t mode = 0;                      // 0 low-pass, 1 band-pass, 2 high-pass

  void smooth() {
    cutoff.step();
    emphasis.step();
    env_amount.step();
    key_track.step();
  }
};

// Converts the filter group of the global block (Filter1Cut, Filter1Emph, Filter1Envelope,
// Filter1KeyTrack as little-endian words, 65535 for no value, then Filter1Mode as a byte,
// 255 for no value) into new targets, for the given sample rate in Hz.
void decode_filter_params(FilterSettings& settings, const uint8_t* group, double sample_rate);
