// The parameters' physical units: finding them, converting both ways, naming choices.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "params/parameters.h"
#include "params/value_display.h"

namespace {

// Checks the parameter table and the conversions built on it: lookup by name, byte offsets, raw to
// physical and back, notation such as decibels, and choice names. A written number passes through
// two steps, first from its notation to the physical value and then to the nearest raw value, with
// a fit that says whether it lay in range. Most expectations come from small tables of cases,
// while the round trip runs over every raw value of the global parameters.
TEST(ParameterLookup, FindsEveryParameterByItsExactName) {
  for (int32_t index = 0; index < kParamCount; ++index) {
    const Parameter* found = find_parameter(parameter(index).name);
    ASSERT_NE(found, nullptr) << index;
    EXPECT_EQ(parameter_index(*found), index);
  }
  // Matching is exact: wrong case, a trailing space or an empty name finds nothing and gives a
  // null pointer.
  for (const char* name : {"", "osc1mode", "Osc1Mode ", "Osc3Mode"}) {
    EXPECT_EQ(find_parameter(name), nullptr) << name;
  }
}

TEST(ParameterLookup, BlocksHoldTheirFieldsBackToBack) {
  int32_t global_end = 0;
  for (int32_t index = 0; index < kGlobalParamCount; ++index) {
    // Each offset must equal the sum of the widths before it, so index order is also byte order
    // and a gap or overlap fails at the parameter where it starts.
    EXPECT_EQ(param_offset(index), global_end) << parameter(index).name;
    global_end += param_width(index);
  }
  EXPECT_EQ(global_end, kGlobalBlockBytes);
  // Track parameters count their offsets from the start of their own row, not from the end of the
  // global block.
  EXPECT_EQ(param_offset(kNote), 0);
  EXPECT_EQ(kTrackRowBytes, 3);
}

// A value as people write it, in a parameter's unit, and what it must come to.
struct Written {
  const char* name;
  double number;  // in unit_symbol of the parameter's unit
  const char* symbol;
  int32_t raw;
};

// By name: the default printer would dump the case's bytes.
void PrintTo(const Written& w, std::ostream* os) { *os << w.name << "=" << w.number << w.symbol; }

class WrittenValue : public testing::TestWithParam<Written> {};

TEST_P(WrittenValue, ComesToTheNearestRawValue) {
  const Written& w = GetParam();
  const Parameter& p = *find_parameter(w.name);
  EXPECT_STREQ(unit_symbol(p.unit), w.symbol);
  // Decibels show why there are two steps: -6.0206 dB first becomes a gain of about 0.5, and only
  // that is turned into raw 16384.
  const double physical = physical_of_notation(p.unit, w.number);
  const RawConversion conversion = to_raw(p, physical);
  EXPECT_EQ(conversion.fit, RawConversion::Fit::kWithin);
  EXPECT_EQ(conversion.raw, w.raw);
  // No raw value lies nearer, on the curve's own scale.
  const auto distance = [&](int32_t raw) {
    const double v = to_physical(p, raw);
    // On a logarithmic curve nearness is a matter of ratio, so the logarithm of the quotient is
    // compared; elsewhere the plain difference is.
    return p.logarithmic ? std::abs(std::log(v / physical)) : std::abs(v - physical);
  };
  for (const int32_t neighbour : {w.raw - 1, w.raw + 1}) {
    // At an end of the range one neighbour does not exist: -12 st is raw 0, and -1 must not be
    // converted.
    if (neighbour < p.min_value || neighbour > p.max_value) continue;
    EXPECT_GE(distance(neighbour), distance(w.raw)) << neighbour;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, WrittenValue,
                         testing::Values(Written{"Filter1Cut", 1200.0, "Hz", 19066},
                                         Written{"Osc2Pitch", 7.0, "st", 25449},
                                         Written{"Osc2Pitch", -12.0, "st", 0},
                                         Written{"Attack", 15.0, "ms", 51},
                                         Written{"Osc1Mix", -6.0206, "dB", 16384},
                                         Written{"Osc1Mix", 0.0, "dB", 32767},
                                         Written{"Osc1Shift", 3.0, "harmonic", 4369},
                                         Written{"Osc2DblPitchLin", -20.0, "Hz", 0},
                                         Written{"Filter1Envelope", 1.0, "", 20480},
                                         Written{"Osc1Width", 0.25, "", 8192}),
                         [](const testing::TestParamInfo<Written>& param) {
                           // The index keeps the test names unique, because Osc2Pitch and Osc1Mix
                           // each occur more than once.
                           return std::string(param.param.name) + "_" + std::to_string(param.index);
                         });

TEST(PhysicalValue, EveryRawValueComesBackFromItsPhysicalValue) {
  for (int32_t index = 0; index < kGlobalParamCount; ++index) {
    const Parameter& p = parameter(index);
    int32_t shared = 0;
    for (int32_t raw = p.min_value; raw <= p.max_value; ++raw) {
      const int32_t back = nearest_raw(p, to_physical(p, raw));
      // The pitch curve is flat at its ends: neighbours there may share a value.
      if (back != raw) {
        // Another raw value is accepted only if both stand for exactly the same physical value, so
        // nothing is lost in the round trip.
        EXPECT_EQ(to_physical(p, back), to_physical(p, raw)) << p.name << " " << raw;
        ++shared;
      }
    }
    // Only semitone parameters may have such shared values, and at most eight; for the others
    // every raw value must return as itself.
    EXPECT_LE(shared, p.unit == Unit::kSemitones ? 8 : 0) << p.name;
  }
}

TEST(PhysicalValue, ValuesBeyondTheRangeSayWhichEnd) {
  using Fit = RawConversion::Fit;
  // Out-of-range input still yields the raw value at the nearer end, and the fit tells it apart
  // from an exact hit. A slight overshoot such as 17000.01 Hz counts as within, while 18000 Hz
  // does not. An attack of 0 ms is below the range because raw 0 already stands for a positive
  // time. NaN gives a usable raw value too, so callers have to look at the fit.
  const struct {
    const char* name;
    double physical;
    int32_t raw;
    Fit fit;
  } cases[] = {
      {"Filter1Cut", 29.0, 0, Fit::kBelow},
      {"Filter1Cut", 17000.01, 32767, Fit::kWithin},
      {"Filter1Cut", 18000.0, 32767, Fit::kAbove},
      {"Attack", 0.0, 0, Fit::kBelow},
      {"Attack", -3.0, 0, Fit::kBelow},
      {"Attack", 40000.0, 128, Fit::kAbove},
      {"Osc2Pitch", 12.5, 32768, Fit::kAbove},
      {"Osc2Pitch", -13.0, 0, Fit::kBelow},
      {"Osc1Mix", 1.5, 32767, Fit::kAbove},
      {"Osc1Mix", 0.0, 0, Fit::kWithin},
      {"Osc1Mix", -0.01, 0, Fit::kBelow},
      {"Osc1Mode", 1.0, 1, Fit::kWithin},
      {"Osc1Mode", 3.0, 1, Fit::kAbove},
      {"Sustain", NAN, 50, Fit::kNotANumber},
  };
  for (const auto& c : cases) {
    const RawConversion conversion = to_raw(*find_parameter(c.name), c.physical);
    EXPECT_EQ(conversion.raw, c.raw) << c.name << " " << c.physical;
    EXPECT_EQ(conversion.fit, c.fit) << c.name << " " << c.physical;
  }
}

TEST(PhysicalValue, DecibelsOfSilenceAndFullLevel) {
  EXPECT_EQ(notation_of(Unit::kGain, 1.0), 0.0);
  // Silence has no finite decibel value; minus infinity stands for it and must convert back to
  // exactly 0.
  EXPECT_EQ(notation_of(Unit::kGain, 0.0), -INFINITY);
  EXPECT_EQ(physical_of_notation(Unit::kGain, -INFINITY), 0.0);
  EXPECT_NEAR(physical_of_notation(Unit::kGain, -6.0206), 0.5, 1e-5);
  // Units other than gain, here hertz and milliseconds, are written as their physical value and
  // pass through unchanged.
  EXPECT_EQ(notation_of(Unit::kHertz, 440.0), 440.0);
  EXPECT_EQ(physical_of_notation(Unit::kMilliseconds, 15.0), 15.0);
}

TEST(Choices, NamesAndValuesGoBothWays) {
  const struct {
    const char* param;
    const char* name;
    int32_t value;
  } cases[] = {{"Osc1Mode", "Ramp", 0},
               {"Osc2Mode", "Pulse", 1},
               {"Filter1Mode", "Lowpass", 0},
               {"Filter1Mode", "Bandpass", 1},
               {"Filter1Mode", "Highpass", 2}};
  for (const auto& c : cases) {
    const Parameter& p = *find_parameter(c.param);
    EXPECT_EQ(p.unit, Unit::kChoice);
    EXPECT_EQ(choice_value(p, c.name), c.value) << c.name;
    EXPECT_STREQ(choice_name(p, c.value), c.name);
  }
  const Parameter& filter = *find_parameter("Filter1Mode");
  // A name counts only in its exact case and only for the parameter that owns it: "Pulse" is an
  // oscillator mode and means nothing to the filter.
  EXPECT_EQ(choice_value(filter, "lowpass"), std::nullopt);
  EXPECT_EQ(choice_value(filter, "Pulse"), std::nullopt);
  EXPECT_EQ(choice_name(filter, 3), nullptr);
  EXPECT_EQ(choice_name(filter, -1), nullptr);
  // A parameter without choices gives no value instead of failing, so the lookup may be tried on
  // it.
  EXPECT_EQ(choice_value(*find_parameter("Attack"), "Ramp"), std::nullopt);
}

// Where the display text shows the physical value, the two agree to the text's digits.
TEST(PhysicalValue, DisplayTextsShowThePhysicalValueWhereTheyShareAUnit) {
  const struct {
    const char* name;
    int32_t raw;
  } cases[] = {{"Osc1Pitch", 25449}, {"Osc2DblPitchLin", 100},  {"Release", 77},
               {"Osc1Shift", 12345}, {"Filter1KeyTrack", 3000}, {"FilterSustain", 90}};
  for (const auto& c : cases) {
    const Parameter& p = *find_parameter(c.name);
    // strtod stops at the first character that is not part of the number, so a unit after it is
    // ignored.
    const double shown = std::strtod(describe_value(p, c.raw), nullptr);
    // 5e-4 is half a step of the third decimal, the rounding a text with three decimals may carry.
    EXPECT_NEAR(shown, to_physical(p, c.raw), 5e-4) << c.name;
  }
}

}  // namespace
