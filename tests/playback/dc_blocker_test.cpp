// The output high-pass: its response at the corner, in the bass and in the treble.
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "playback/dc_blocker.h"

namespace {

// The gain of the filter for a sine, measured on its steady part.
double gain_at(double frequency, double rate) {
  DcBlocker filter(rate);
  const auto period = static_cast<size_t>(rate / frequency);
  const size_t settle = static_cast<size_t>(rate);  // the transient dies in well under a second
  std::vector<float> x(settle + 20 * period);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(
        std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  filter.process(x.data(), x.size());
  double in = 0.0, out = 0.0;
  for (size_t i = settle; i < x.size(); ++i) {
    const double s = std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    in += s * s;
    out += double{x[i]} * x[i];
  }
  return std::sqrt(out / in);
}

TEST(DcBlocker, IsThreeDecibelsDownAtFiveHertzAndFlatThroughTheAudioBand) {
  struct Case {
    double frequency, rate, gain, tolerance;
  };
  // A first-order high-pass: |H| = f / sqrt(f^2 + 5^2), unity at the Nyquist frequency.
  const Case cases[] = {
      {5.0, 44100, std::sqrt(0.5), 0.002},
      {20.0, 44100, 20 / std::sqrt(425.0), 0.002},
      {40.0, 48000, 40 / std::sqrt(1625.0), 0.002},
      {1000.0, 44100, 1.0, 0.0005},
      {10000.0, 96000, 1.0, 0.0005},
      {5.0, 8000, std::sqrt(0.5), 0.002},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gain_at(c.frequency, c.rate), c.gain, c.tolerance)
        << c.frequency << " Hz at " << c.rate;
  }
}

TEST(DcBlocker, TakesAwayAConstantAndLeavesNoSubnormalTail) {
  DcBlocker filter(44100);
  std::vector<float> x(44100, 0.25f);
  filter.process(x.data(), x.size());
  EXPECT_FLOAT_EQ(x[0], static_cast<float>(0.25 / (1.0 + std::tan(std::numbers::pi * 5 / 44100))));
  EXPECT_LT(std::fabs(x.back()), 0.25f * 1e-12f);  // 32 ms time constant: e^-31 after a second
  std::vector<float> silence(441000, 0.0f);
  filter.process(silence.data(), silence.size());
  for (float s : silence) ASSERT_EQ(std::fpclassify(s) == FP_SUBNORMAL, false);
  EXPECT_EQ(silence.back(), 0.0f);
  filter.reset();
  std::vector<float> again(1, 0.25f);
  filter.process(again.data(), 1);
  EXPECT_EQ(again[0], x[0]);  // after reset it starts afresh
}

}  // namespace
