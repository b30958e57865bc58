// Pitch scales read from the machine's display texts, and the raw values bends ask for.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "host/real_machine.h"
#include "midi/pitch_scale.h"

namespace {

TEST(PitchScale, ReadsTheMachinesSemitonesForEveryRawValue) {
  const auto scale = real_pitch_scale("Osc1Pitch");
  ASSERT_NE(scale, nullptr);
  const std::pair<int32_t, double> shown[] = {
      {0, -12.0}, {8192, -6.0}, {16384, 0.0}, {24576, 6.0}, {32768, 12.0}};
  for (const auto& [raw, semitones] : shown)
    EXPECT_DOUBLE_EQ(scale->semitones(raw), semitones) << raw;
}

TEST(PitchScale, BendGoesToTheRawValueNearestTheBentPitch) {
  const auto scale = real_pitch_scale("Osc2Pitch");
  ASSERT_NE(scale, nullptr);
  struct Case {
    int32_t base;
    double offset;
  };
  const Case cases[] = {{16384, 2.0}, {16384, -2.0}, {16384, 0.37}, {20000, 2.0},
                        {4000, -1.5}, {30000, 0.5},  {16384, 11.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " bent by " << c.offset);
    const PitchScale::Bent bent = scale->bend(c.base, c.offset);
    EXPECT_FALSE(bent.held_at_end);
    const double target = scale->semitones(c.base) + c.offset;
    const double error = std::fabs(scale->semitones(bent.raw) - target);
    // No other raw value lies nearer; steps are below 0.002 semitones away from the ends.
    EXPECT_LE(error, std::fabs(scale->semitones(bent.raw - 1) - target));
    EXPECT_LE(error, std::fabs(scale->semitones(bent.raw + 1) - target));
    EXPECT_LT(error, 0.002);
  }
}

TEST(PitchScale, NoBendKeepsTheValueAndABendPastAnEndStopsThere) {
  const auto scale = real_pitch_scale("Osc1Pitch");
  ASSERT_NE(scale, nullptr);
  // Raw values near the centre all show +0.0000 st: none of them may move without a bend.
  for (const int32_t base : {16380, 16384, 16390, 0, 32768}) {
    EXPECT_EQ(scale->bend(base, 0.0).raw, base);
  }
  const PitchScale::Bent up = scale->bend(28000, 4.0);  // about +9.6 st, bent to +13.6
  EXPECT_EQ(up.raw, 32768);
  EXPECT_TRUE(up.held_at_end);
  const PitchScale::Bent down = scale->bend(1000, -2.0);
  EXPECT_EQ(down.raw, 0);
  EXPECT_TRUE(down.held_at_end);
  EXPECT_FALSE(scale->bend(0, 0.0).held_at_end);
}

TEST(PitchScale, IsRefusedWhenTheTextsAreNotSemitonesOrFallAsTheValueRises) {
  const PitchScale::Range p{0, 10};
  EXPECT_EQ(PitchScale::from_display(p, [](int32_t) { return std::string("0.5000"); }), nullptr);
  EXPECT_EQ(PitchScale::from_display(p, [](int32_t raw) { return std::to_string(-raw) + " st"; }),
            nullptr);
  EXPECT_NE(
      PitchScale::from_display(p, [](int32_t raw) { return "+" + std::to_string(raw) + ".5 st"; }),
      nullptr);
}

}  // namespace
