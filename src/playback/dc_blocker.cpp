// The output high-pass.
#include "playback/dc_blocker.h"

#include <cmath>
#include <numbers>

namespace {

// Below this the filter's tail is far under any output format's smallest step (2^-149 for
// float, 2^-23 for 24 bits); it is cut to zero rather than left to turn subnormal.
constexpr double kFlushBelow = 1e-20;

}  // namespace

DcBlocker::DcBlocker(double sample_rate, double corner_hz) {
  const double k = std::tan(std::numbers::pi * corner_hz / sample_rate);
  b0_ = 1.0 / (1.0 + k);
  a1_ = (1.0 - k) / (1.0 + k);
}

void DcBlocker::process(float* samples, size_t count) {
  double x1 = previous_input_;
  double y1 = previous_output_;
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[i];
    double y = b0_ * (x - x1) + a1_ * y1;
    if (std::fabs(y) < kFlushBelow) y = 0.0;
    samples[i] = static_cast<float>(y);
    x1 = x;
    y1 = y;
  }
  previous_input_ = x1;
  previous_output_ = y1;
}

void DcBlocker::reset() {
  previous_input_ = 0.0;
  previous_output_ = 0.0;
}
