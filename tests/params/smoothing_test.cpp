// Glide rules of the smoothed settings and the pitch curve.
#include <cmath>
#include <gtest/gtest.h>

#include "params/oscillator_settings.h"
#include "params/smoothed.h"

namespace {

// Pins the glide arithmetic by its numbers: how far a value moves per step, which glides of an
// oscillator record ask for a new table, and how the pitch curve runs around its centre. A step()
// that answers true has moved the value, and false means it already sat on its target, so a loop
// can run until the first false. The record's smooth() answers true for moves of the values that
// shape the table and for a mode change, not for pitch or mix. A new record's first smooth() moves
// its width, so several tests call it once beforehand to start from rest.
int steps_until_settled(SmoothedInt value) {
  int steps = 0;
  while (value.step()) ++steps;
  return steps;
}

struct IntGlide {
  int32_t from;
  int32_t to;
  int steps;
};

class SmoothedIntGlide : public testing::TestWithParam<IntGlide> {};

TEST_P(SmoothedIntGlide, SettlesAfterTheStatedNumberOfSteps) {
  const IntGlide glide = GetParam();
  EXPECT_EQ(steps_until_settled({glide.from, glide.to}), glide.steps);
}

// Below its target a value snaps once it is 7 or less away; above it, it covers its
// last 8 units one at a time.
INSTANTIATE_TEST_SUITE_P(Distances, SmoothedIntGlide,
                         testing::Values(IntGlide{0, 7, 1}, IntGlide{0, 8, 2}, IntGlide{8, 0, 8},
                                         IntGlide{1, 0, 1}, IntGlide{5, 0, 5}, IntGlide{0, 5, 1},
                                         IntGlide{0, 32767, 68}, IntGlide{32767, 0, 67},
                                         IntGlide{3, 3, 0}));

TEST(SmoothedInt, FullRiseFollowsTheEighthRuleAndNeverOvershoots) {
  SmoothedInt width{0, 32767};
  // A step covers an eighth of the remaining distance with the fraction dropped: 32767 / 8 gives
  // 4095, then 28672 / 8 = 3584 leads to 7679 and 25088 / 8 = 3136 to 10815.
  const int32_t first[] = {4095, 7679, 10815};
  for (int32_t expected : first) {
    EXPECT_TRUE(width.step());
    EXPECT_EQ(width.current, expected);
  }
  int32_t previous = width.current;
  while (width.step()) {
    EXPECT_GT(width.current, previous);
    EXPECT_LE(width.current, 32767);
    previous = width.current;
  }
  EXPECT_EQ(width.current, 32767);
  EXPECT_FALSE(width.step());
}

TEST(SmoothedValue, OnePoleCoversSeventeenPercentPerStep) {
  SmoothedValue value{0.0, 1.0};
  // A step leaves 83% of the distance, so n steps cover 1 - 0.83^n of it: 0.17, then 0.17 + 0.83 *
  // 0.17 = 0.3111.
  const double expected[] = {0.17, 0.3111, 0.428213, 0.52541679};
  for (double e : expected) {
    value.step();
    EXPECT_NEAR(value.current, e, 1e-9);
  }
  for (int i = 4; i < 10; ++i) value.step();
  EXPECT_NEAR(value.current, 1.0 - std::pow(0.83, 10), 1e-12);
  EXPECT_NEAR(value.current, 0.8448, 1e-4);
}

TEST(OscillatorSettings, NewRecordAsksForItsFirstTableOnce) {
  OscillatorSettings settings;
  EXPECT_TRUE(settings.smooth());  // width starts one below its target
  EXPECT_EQ(settings.width.current, 32767);
  EXPECT_FALSE(settings.smooth());
}

TEST(OscillatorSettings, ModeChangeAnswersTrueExactlyOnce) {
  OscillatorSettings settings;
  settings.smooth();
  // The width has settled by now, so a true answer can only come from this flag, which smooth()
  // clears as it reports it.
  settings.changed = 1;
  EXPECT_TRUE(settings.smooth());
  EXPECT_EQ(settings.changed, 0);
  EXPECT_FALSE(settings.smooth());
}

TEST(OscillatorSettings, PitchAndMixGlidesNeverAskForATable) {
  OscillatorSettings settings;
  settings.smooth();
  settings.pitch.target = 1.0;
  settings.mix.target = 0.9;
  settings.double_level.target = 0.5;
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(settings.smooth());
  EXPECT_NEAR(settings.pitch.current, 1.0 - 0.5 * std::pow(0.83, 20), 1e-12);
  EXPECT_NEAR(settings.mix.current, 0.9 * (1.0 - std::pow(0.83, 20)), 1e-12);
}

TEST(OscillatorSettings, EveryShapeValueStepsEvenWhenAnEarlierOneMoved) {
  OscillatorSettings settings;
  settings.smooth();
  settings.shape.target = 800;
  settings.shift.target = 800;
  // One call must move both values by 800 / 8 = 100. Joining the steps with a short-circuiting
  // "or" would stop at the shape and leave the shift at 0.
  EXPECT_TRUE(settings.smooth());
  EXPECT_EQ(settings.shape.current, 100);
  EXPECT_EQ(settings.shift.current, 100);
}

struct PitchPoint {
  double x;
  double ratio;
};

class PitchRatio : public testing::TestWithParam<PitchPoint> {};

TEST_P(PitchRatio, SpansAnOctaveEachWay) {
  EXPECT_NEAR(pitch_ratio(GetParam().x), GetParam().ratio, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Curve, PitchRatio,
                         testing::Values(PitchPoint{0.0, 0.5}, PitchPoint{0.25, std::sqrt(0.5)},
                                         PitchPoint{0.5, 1.0}, PitchPoint{0.75, std::sqrt(2.0)},
                                         PitchPoint{1.0, 2.0}));

TEST(PitchRatio, CentreIsExactlyOneAndFlat) {
  EXPECT_EQ(pitch_ratio(0.5), 1.0);
  // Near the centre s is about t^2 / 4: a tiny offset detunes far less than linearly.
  const double semitones = 12.0 * std::log2(pitch_ratio(0.5 + 1.0 / 32768.0));
  EXPECT_GT(semitones, 0.0);
  EXPECT_LT(semitones, 1e-6);
}

}  // namespace
