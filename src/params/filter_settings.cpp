// The curves of the filter's words, from the global block to new filter targets.
#include "params/filter_settings.h"

#include <cstdint>

#include "maths/maths.h"

namespace {

constexpr double kWordFull = 32767.0;

}  // namespace

// 30 Hz at 0 rising exponentially to 17000 Hz at full scale, in cycles per sample.
double cutoff_curve(int32_t w, double sample_rate) {
  return 30.0 * maths::pow(17000.0 / 30.0, w / kWordFull) / sample_rate;
}

// At one sample per second, cycles per sample are cycles per second.
double cutoff_hz(int32_t w) { return cutoff_curve(w, 1.0); }

// Damping from about Butterworth (sqrt 2) at 0 down to 0.125 at 90 %, then linearly to
// -0.045 at full scale, past the point of self-oscillation.
double emphasis_curve(int32_t w) {
  const double c = w / kWordFull;
  // 350 / 81 puts the end of the first segment at exactly 0.125.
  // 2^(0.5 - x) is 1 / 2^(x - 0.5) without a second rounding.
  if (c < 0.9) return maths::exp2(0.5 - c * c * (350.0 / 81.0));
  return 0.125 - (c - 0.9) * 1.7;
}

void set_filter_mode(FilterSettings& settings, double mode) {
  settings.mode = static_cast<int32_t>(mode);
}
