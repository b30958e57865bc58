// Checks the filter's cutoff bounds, responses and state guards.
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "params/filter_settings.h"
#include "voice/multimode_filter.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSampleRate = 44100.0;

class MultimodeFilterTest : public ::testing::Test {
 protected:
  MultimodeFilterTest() { filter_.start_note(440.0, kSampleRate); }

  void set(double cutoff, double emphasis, double env_amount, double key_track, int32_t mode) {
    settings_.cutoff.current = cutoff;
    settings_.emphasis.current = emphasis;
    settings_.env_amount.current = env_amount;
    settings_.key_track.current = key_track;
    settings_.mode = mode;
  }

  // Filters the signal in blocks of 8, the voice's sub-block.
  std::vector<float> run(std::vector<float> signal) {
    for (size_t k = 0; k < signal.size(); k += 8) filter_.process_block(signal.data() + k, 8, 0.0f);
    return signal;
  }

  FilterSettings settings_;
  MultimodeFilter filter_{settings_};
};

struct ClampCase {
  double sample_rate;
  double cutoff;
  double env_amount;
  float env;
  double expected;
};

TEST_F(MultimodeFilterTest, CutoffStaysBetweenTheFloorAndTheCeiling) {
  const ClampCase cases[] = {
      {44100.0, 30.0 / 44100.0, -4.0, 1.0f, 0.0001},  // far below the floor
      {44100.0, 0.5, 0.0, 0.0f, 19000.0 / 44100.0},   // creation cutoff meets the ceiling
      {96000.0, 0.3, 0.0, 0.0f, 19000.0 / 96000.0},
      {32000.0, 0.5, 0.0, 0.0f, 0.45},  // 19000 Hz lies above 0.45 here
      {44100.0, 0.1, 4.0, 1.0f, 19000.0 / 44100.0},
      {44100.0, 0.01, 1.0, 0.5f, 0.01 * std::exp(0.5)},  // inside: untouched
  };
  for (const ClampCase& c : cases) {
    filter_.start_note(440.0, c.sample_rate);
    set(c.cutoff, 1.0, c.env_amount, 0.0, 0);
    EXPECT_DOUBLE_EQ(filter_.cutoff_for(c.env), c.expected) << c.sample_rate << " " << c.cutoff;
  }
}

TEST_F(MultimodeFilterTest, KeyTrackingOneDoublesTheCutoffPerOctave) {
  set(0.01, 1.0, 0.0, 1.0, 0);
  filter_.start_note(440.0, kSampleRate);
  const double at_a4 = filter_.cutoff_for(0.0f);
  EXPECT_DOUBLE_EQ(at_a4, 0.01);
  for (const double octaves : {-2.0, -1.0, 1.0, 2.0}) {
    filter_.start_note(440.0 * std::pow(2.0, octaves), kSampleRate);
    EXPECT_NEAR(filter_.cutoff_for(0.0f) / at_a4, std::pow(2.0, octaves), 1e-12) << octaves;
  }
  settings_.key_track.current = 0.0;
  EXPECT_DOUBLE_EQ(filter_.cutoff_for(0.0f), 0.01);
}

struct ResponseCase {
  int32_t mode;
  double dc_gain;
  double cutoff_gain;  // at the cutoff frequency, relative to 1 / q
};

// The pre-warped trapezoidal state-variable filter hits the analogue response at its
// cutoff: low-, band- and high-pass all have gain 1 / q there; at DC only the low-pass passes.
TEST_F(MultimodeFilterTest, ModesGiveTheirAnalogueGainsAtDcAndAtTheCutoff) {
  constexpr ResponseCase kModes[] = {{0, 1.0, 1.0}, {1, 0.0, 1.0}, {2, 0.0, 1.0}};
  constexpr double kCutoff = 0.05;
  constexpr double kQ = 1.414;
  for (const ResponseCase& c : kModes) {
    MultimodeFilter filter(settings_);
    filter.start_note(440.0, kSampleRate);
    set(kCutoff, kQ, 0.0, 0.0, c.mode);
    std::vector<float> dc(4000, 100.0f);
    for (size_t k = 0; k < dc.size(); k += 8) filter.process_block(dc.data() + k, 8, 0.0f);
    // The square term of the band saturation biases a DC input by about 0.1 %.
    EXPECT_NEAR(dc.back(), 100.0 * c.dc_gain, 0.2) << c.mode;

    MultimodeFilter tone_filter(settings_);
    tone_filter.start_note(440.0, kSampleRate);
    std::vector<float> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<float>(100.0 * std::sin(2.0 * kPi * kCutoff * static_cast<double>(i)));
    }
    for (size_t k = 0; k < tone.size(); k += 8) tone_filter.process_block(tone.data() + k, 8, 0.0f);
    float peak = 0.0f;
    for (size_t i = 4000; i < tone.size(); ++i) peak = std::max(peak, std::fabs(tone[i]));
    EXPECT_NEAR(peak / 100.0, c.cutoff_gain / kQ, 0.01) << c.mode;
  }
}

TEST_F(MultimodeFilterTest, ResponseIsTheGainAToneMeetsInEachModeAtEachSetting) {
  struct Setting {
    double cutoff;
    double q;
  };
  // Butterworth, a strong resonance, and a cutoff near the ceiling.
  constexpr Setting kSettings[] = {{0.01, 1.414}, {0.02, 0.2}, {0.3, 0.7}};
  constexpr double kFrequencies[] = {0.002, 0.009, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4};
  // Quiet enough that the band saturation adds under 0.01 dB, loud enough that the states
  // stay far above the denormal guard wherever the gain is above -40 dB.
  constexpr double kAmplitude = 300.0;
  for (const Setting& s : kSettings) {
    for (const int32_t mode : {0, 1, 2, 5}) {
      set(s.cutoff, s.q, 0.0, 0.0, mode);
      for (const double f : kFrequencies) {
        MultimodeFilter filter(settings_);
        filter.start_note(440.0, kSampleRate);
        const double expected = std::abs(filter.response(f, filter.cutoff_for(0.0f)));
        if (20.0 * std::log10(expected) < -40.0) continue;
        std::vector<float> tone(24000);
        for (size_t i = 0; i < tone.size(); ++i) {
          tone[i] =
              static_cast<float>(kAmplitude * std::sin(2.0 * kPi * f * static_cast<double>(i)));
        }
        for (size_t k = 0; k < tone.size(); k += 8) filter.process_block(tone.data() + k, 8, 0.0f);
        // The tone's amplitude over the last 16000 samples, after the filter has settled.
        double re = 0.0, im = 0.0;
        for (size_t i = 8000; i < tone.size(); ++i) {
          re += tone[i] * std::cos(2.0 * kPi * f * static_cast<double>(i));
          im += tone[i] * std::sin(2.0 * kPi * f * static_cast<double>(i));
        }
        const double measured = 2.0 * std::hypot(re, im) / 16000.0 / kAmplitude;
        EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.05)
            << "cutoff " << s.cutoff << " q " << s.q << " mode " << mode << " at " << f;
      }
    }
  }
}

TEST_F(MultimodeFilterTest, EachModeCopiesItsOutputAndOthersPassTheBlock) {
  for (const int32_t mode : {0, 1, 2, 3, 7, -1}) {
    MultimodeFilter filter(settings_);
    filter.start_note(440.0, kSampleRate);
    set(0.05, 0.7, 0.0, 0.0, mode);
    std::array<float, 8> block = {1000.0f, -500.0f, 250.0f, 0.0f, 3000.0f, -3000.0f, 10.0f, 7.0f};
    const std::array<float, 8> input = block;
    filter.process_block(block.data(), 8, 0.0f);
    const float* expected = mode == 0   ? filter.low_out()
                            : mode == 1 ? filter.band_out()
                            : mode == 2 ? filter.high_out()
                                        : input.data();
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(block[i], expected[i]) << mode << " at " << i;
    EXPECT_NE(filter.low(), MultimodeFilter::kDenormalGuard) << mode;  // the states moved
    EXPECT_EQ(filter.prev_input(), 7.0 / 65536.0) << mode;
  }
}

// One sample from rest, against the trapezoidal update written out: the band state keeps
// v - g (v^3 + v^2 / 2), not v.
TEST_F(MultimodeFilterTest, OneSampleFollowsTheTrapezoidalUpdateAndSaturatesTheBand) {
  constexpr double kCutoff = 0.2;
  constexpr double kQ = 0.3;
  set(kCutoff, kQ, 0.0, 0.0, 2);
  float sample = 30000.0f;
  filter_.process_block(&sample, 1, 0.0f);
  const double g = std::tan(kPi * kCutoff);
  const double x = 30000.0 / 65536.0;
  const double v = g * x / (1.0 + g * (kQ + g));
  const double l = g * v;
  EXPECT_NEAR(filter_.band_out()[0], 65536.0 * v, 1e-2);
  EXPECT_NEAR(filter_.low_out()[0], 65536.0 * l, 1e-2);
  EXPECT_NEAR(sample, 65536.0 * (x - kQ * v - l), 1e-2);
  EXPECT_NEAR(filter_.band(), v - g * (v * v * v + v * v / 2.0), 1e-12);
  EXPECT_GT(std::fabs(filter_.band() - v), 0.01);
  EXPECT_NEAR(filter_.low(), l, 1e-12);
  EXPECT_EQ(filter_.prev_input(), x);
}

// A full-scale square high in the band at the highest emphasis drives the saturated band
// state past its stable range; the filter stays finite and its states end every block
// within +-10.
TEST_F(MultimodeFilterTest, OverdrivenFilterStaysFiniteWithinItsClamps) {
  set(0.3, -0.045, 0.0, 0.0, 0);
  bool clamped = false;
  for (int block = 0; block < 4000; ++block) {
    std::array<float, 8> square = {32767.0f, 32767.0f, -32768.0f, -32768.0f,
                                   32767.0f, 32767.0f, -32768.0f, -32768.0f};
    filter_.process_block(square.data(), 8, 0.0f);
    for (const float s : square) ASSERT_TRUE(std::isfinite(s)) << "block " << block;
    ASSERT_LE(std::fabs(filter_.band()), MultimodeFilter::kStateBound);
    ASSERT_LE(std::fabs(filter_.low()), MultimodeFilter::kStateBound);
    clamped = clamped || std::fabs(filter_.band()) == MultimodeFilter::kStateBound ||
              std::fabs(filter_.low()) == MultimodeFilter::kStateBound;
  }
  EXPECT_TRUE(clamped);
}

TEST_F(MultimodeFilterTest, HighestEmphasisSelfOscillatesWithinTheBounds) {
  set(0.02, -0.045, 0.0, 0.0, 1);
  std::vector<float> kick(64, 0.0f);
  kick[0] = 32767.0f;
  run(kick);
  double late_peak = 0.0;
  for (int block = 0; block < 20000; ++block) {
    std::array<float, 8> zeros{};
    filter_.process_block(zeros.data(), 8, 0.0f);
    ASSERT_LE(std::fabs(filter_.band()), MultimodeFilter::kStateBound);
    ASSERT_LE(std::fabs(filter_.low()), MultimodeFilter::kStateBound);
    for (const float s : zeros) {
      ASSERT_TRUE(std::isfinite(s));
      ASSERT_LE(std::fabs(s), 2.0f * 655360.0f);
      if (block > 19000) late_peak = std::max(late_peak, static_cast<double>(std::fabs(s)));
    }
  }
  EXPECT_GT(late_peak, 1000.0);  // still ringing: the resonance sustains itself
}

TEST_F(MultimodeFilterTest, TinyStatesBecomeThePositiveGuardValue) {
  set(0.05, 1.414, 0.0, 0.0, 0);
  std::array<float, 8> zeros{};
  filter_.process_block(zeros.data(), 8, 0.0f);
  EXPECT_EQ(filter_.prev_input(), 5e-6);
  EXPECT_EQ(filter_.band(), 5e-6);
  EXPECT_EQ(filter_.low(), 5e-6);
  // The next outputs are tiny but not exactly zero.
  filter_.process_block(zeros.data(), 8, 0.0f);
  EXPECT_NE(zeros[0], 0.0f);
  EXPECT_LT(std::fabs(zeros[0]), 2.0f);

  // A tiny negative input is guarded to the positive value too.
  MultimodeFilter other(settings_);
  other.start_note(440.0, kSampleRate);
  std::array<float, 8> tiny{};
  tiny[7] = -0.1f;
  other.process_block(tiny.data(), 8, 0.0f);
  EXPECT_EQ(other.prev_input(), 5e-6);
}

}  // namespace
