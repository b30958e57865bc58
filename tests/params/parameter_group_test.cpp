// Each global parameter's group is the section of the voice whose settings it moves.
#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "params/parameter_group.h"
#include "params/parameters.h"

namespace {

// Checks that the group reported for a global parameter is the section of the bank that its value
// really changes. Each parameter is decoded at both ends of its range into two new banks, which
// are flattened section by section into lists of numbers and compared. The position of the one
// differing section must equal the group's enum value.
std::vector<double> fields(const OscillatorSettings& s) {
  // The casts are needed because braces refuse to narrow an integer to double.
  return {static_cast<double>(s.mode),
          static_cast<double>(s.shape.target),
          static_cast<double>(s.strength.target),
          static_cast<double>(s.width.target),
          static_cast<double>(s.shift.target),
          s.pitch.target,
          s.double_level.target,
          s.double_pitch.target,
          s.double_pitch_lin.target,
          s.mix.target};
}

std::vector<double> fields(const EnvelopeSettings& s) {
  return {s.attack_coef, static_cast<double>(s.attack_length), s.decay_coef, s.sustain,
          s.release_coef};
}

std::vector<double> fields(const FilterSettings& s) {
  return {s.cutoff.target, s.emphasis.target, s.env_amount.target, s.key_track.target,
          static_cast<double>(s.mode)};
}

// The settings of each group, in the order of ParamGroup.
std::array<std::vector<double>, 7> groups_of(const SettingsBank& bank) {
  // The order is part of the check: a list's position is compared with the enum value, so
  // reordering either side alone breaks the test.
  return {fields(bank.osc1_settings),   fields(bank.osc1_env_settings),
          fields(bank.osc2_settings),   fields(bank.osc2_env_settings),
          fields(bank.filter_settings), fields(bank.filter_env_settings),
          fields(bank.amp_env_settings)};
}

TEST(ParameterGroup, IsTheSectionWhoseSettingsTheParameterMoves) {
  for (int32_t index = 0; index < kGlobalParamCount; ++index) {
    const Parameter& p = parameter(index);
    SettingsBank low;
    SettingsBank high;
    // Comparing both ends avoids relying on creation values, one of which could equal an end.
    decode_value(p, low, p.min_value, 44100.0);
    decode_value(p, high, p.max_value, 44100.0);
    const auto before = groups_of(low);
    const auto after = groups_of(high);
    std::vector<int> moved;
    for (size_t g = 0; g < before.size(); ++g) {
      if (before[g] != after[g]) moved.push_back(static_cast<int>(g));
    }
    // Must be an ASSERT, since moved[0] is read next.
    ASSERT_EQ(moved.size(), 1u) << p.name << " moves more or less than one section";
    EXPECT_EQ(moved[0], static_cast<int>(parameter_group(index))) << p.name;
  }
}

TEST(ParameterGroup, TrackRowAndOutOfRangeIndexesAreTheTrack) {
  // Covers one index before the table, two track parameters and one index past the end.
  for (const int32_t index :
       {-1, static_cast<int32_t>(kNote), static_cast<int32_t>(kDelay), kParamCount}) {
    EXPECT_EQ(parameter_group(index), ParamGroup::kTrack) << index;
  }
  EXPECT_STREQ(group_name(parameter_group(kOsc2Mix)), "Oscillator 2");
  EXPECT_STREQ(group_name(parameter_group(kSustain)), "Amplitude envelope");
}

}  // namespace
