// The filter settings shared by every voice's filter, smoothed once per render call.
#pragma once

#include <cstdint>

#include "params/smoothed.h"

struct FilterSettings {
  SmoothedValue cutoff{0.5, 0.5};  // cycles per sample
  SmoothedValue emphasis{1.414,
                         1.414};       // damping q; 1.414 is about Butterworth, below 0 oscillates
  SmoothedValue env_amount{0.0, 0.0};  // cutoff scales by e^(env_amount * envelope)
  SmoothedValue key_track{0.0, 0.0};   // cutoff scales by (key frequency / 440)^key_track
  int32_t mode = 0;                    // 0 low-pass, 1 band-pass, 2 high-pass

  void smooth() {
    cutoff.step();
    emphasis.step();
    env_amount.step();
    key_track.step();
  }
};

// The base cutoff of a Filter1Cut word in cycles per sample at the sample rate in Hz.
double cutoff_curve(int32_t w, double sample_rate);
// The same cutoff in Hz.
double cutoff_hz(int32_t w);
// The damping q of a Filter1Emph word.
double emphasis_curve(int32_t w);
// The mode byte, kept as it stands: a mode without an output passes the block unfiltered.
void set_filter_mode(FilterSettings& settings, double mode);
