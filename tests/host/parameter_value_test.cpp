// Values written in units: what they read as, where they are refused, and the texts written back.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include "host/parameter_value.h"
#include "host/real_machine.h"

namespace {

// Looks a global parameter up by name for the tables below. ADD_FAILURE marks the test as failed
// but does not stop it, and it works in a function that returns a value, which FAIL() does not.
// The static empty descriptor gives the returned reference something that outlives the call, so a
// misspelt name fails the test without a dangling reference.
const ParameterDescriptor& param(const char* name) {
  const ParameterDescriptor* p = real_layout().find_global(name);
  if (p == nullptr) {
    ADD_FAILURE() << "no parameter " << name;
    static const ParameterDescriptor none;
    return none;
  }
  return *p;
}

// One accepted text: the parameter, what a user writes for it, and the raw value it must read as.
struct Written {
  const char* name;
  const char* text;
  int32_t raw;
};

TEST(ParameterValue, WrittenValuesReadAsTheirRawValues) {
  // The cutoff rises from 30 Hz to 17000 Hz exponentially over 0..32767.
  const auto cutoff_raw = [](double hz) {
    // The inverse of the cutoff curve, worked out here so that the reader is not checked against
    // its own arithmetic. For 1200 Hz it is 32767 x ln(40) / ln(566.67), about 19065.9, which
    // rounds to 19066.
    return static_cast<int32_t>(
        std::lround(32767.0 * std::log(hz / 30.0) / std::log(17000.0 / 30.0)));
  };
  // The spelling decides how a number is taken. An integer without a unit is raw, so Osc1Shape "1"
  // is raw 1, while "1.0" is the top of the scale, 32767. The blanks around a value, the blank
  // before its unit and the letter case make no difference. On a signed scale the low end is raw
  // 0: Filter1Envelope is raw / 4096 - 4, so +1.0 gives 5 x 4096 = 20480.
  const Written cases[] = {
      {"Filter1Cut", "16000", 16000},
      {"Filter1Cut", "+16000", 16000},
      {"Filter1Cut", "1200Hz", cutoff_raw(1200.0)},
      {"Filter1Cut", " 1200 hz ", cutoff_raw(1200.0)},
      {"Filter1Cut", "30Hz", 0},
      {"Filter1Cut", "17000 Hz", 32767},
      {"Osc1Mix", "-6.0206dB", 16384},
      {"Osc1Mix", "0dB", 32767},
      {"Osc1Mix", "-inf dB", 0},
      {"Sustain", "0 dB", 127},
      {"Filter1Mode", "Bandpass", 1},
      {"Filter1Mode", "highpass", 2},
      {"Osc2Mode", "Pulse", 1},
      {"Osc2Pitch", "-12st", 0},
      {"Osc2Pitch", "+12 st", 32768},
      {"Osc2Pitch", "0st", 16384},
      {"Osc2Pitch", "-6 st", 8192},
      {"Attack", "0.1ms", 0},
      {"Attack", "27702.546 ms", 128},
      {"Osc1Shape", "0.5", 16384},
      {"Osc1Shape", "1.0", 32767},
      {"Osc1Shape", "1", 1},
      {"Filter1Envelope", "+1.0", 20480},
      {"Filter1Envelope", "-4.0", 0},
      {"Filter1KeyTrack", "+0.5", 20480},
      {"Osc1Shift", "16harmonic", 32767},
      {"Osc1Shift", "1 harmonic", 0},
      {"Osc2DblPitchLin", "+20Hz", 32768},
      {"Osc2DblPitchLin", "-20 Hz", 0},
      {"FilterSustain", "0.5", 64},
      {"Filter1Emph", "2.5e-1", 8192},
  };
  for (const Written& c : cases) {
    const ValueReading reading = read_parameter_value(param(c.name), c.text);
    ASSERT_TRUE(reading.ok()) << c.name << " " << c.text << ": " << reading.problem;
    EXPECT_EQ(reading.raw, c.raw) << c.name << " " << c.text;
  }
}

// One refused text. The message is only a fragment that the reported problem must contain, so a
// row can check the range, the unit or the quoted input alone.
struct Refused {
  const char* name;
  const char* text;
  const char* message;
};

TEST(ParameterValue, RefusalsNameTheParameterAndItsRangeInItsUnit) {
  // These rows keep the kinds of refusal apart. A fraction or a foreign unit gets the name of the
  // right unit, a text without a usable number gets "takes a number", and a number outside the
  // range gets the range. 1e999Hz is too large for a double, yet counts as out of range and not as
  // unreadable. The upper end of Filter1Envelope is 32767 / 4096 - 4 = 3.99976, just short of 4.
  const Refused cases[] = {
      {"Filter1Cut", "20000Hz", "Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '20000Hz'"},
      {"Filter1Cut", "-5Hz", "takes 30 Hz..17000 Hz"},
      {"Filter1Cut", "32768", "takes 30 Hz..17000 Hz (raw 0..32767), found '32768'"},
      {"Filter1Cut", "99999999999999999999", "found '99999999999999999999'"},
      {"Filter1Cut", "1200.5", "Filter1Cut is written in Hz"},
      {"Filter1Cut", "1200dB", "Filter1Cut is written in Hz"},
      {"Filter1Cut", "nan Hz", "takes a number"},
      {"Filter1Cut", "1e999Hz", "takes 30 Hz..17000 Hz"},
      {"Filter1Cut", "Hz", "takes a number Hz or a raw integer"},
      {"Filter1Cut", "", "found nothing"},
      {"Osc1Mix", "+3dB", "Osc1Mix takes -inf dB.."},
      {"Osc1Shape", "0.5Hz", "Osc1Shape is a plain number"},
      {"Osc1Shape", "1.5", "takes 0.0..1.0 (raw 0..32767)"},
      {"Filter1Mode", "Notch", "Filter1Mode takes Lowpass, Bandpass or Highpass (raw 0..2)"},
      {"Osc1Mode", "0.5", "Osc1Mode takes Ramp or Pulse (raw 0..1)"},
      {"Osc2Pitch", "+13st", "takes -12 st..+12 st"},
      {"Osc2Pitch", "+-3st", "takes a number st"},
      {"Attack", "0.05ms", "takes 0.1 ms.."},
      // The ranges give the true ends, not rounder texts that read back as the ends.
      {"Attack", "40000ms", "Attack takes 0.1 ms..27702.5 ms (raw 0..128)"},
      {"Filter1Envelope", "+4.5", "Filter1Envelope takes -4.0..+3.99976 (raw 0..32767)"},
      {"Sustain", "+1dB", "Sustain takes -inf dB..0.068125 dB (raw 0..128)"},
  };
  for (const Refused& c : cases) {
    const ValueReading reading = read_parameter_value(param(c.name), c.text);
    ASSERT_FALSE(reading.ok()) << c.name << " " << c.text << " read as " << reading.raw;
    EXPECT_NE(reading.problem.find(c.message), std::string::npos)
        << c.name << " " << c.text << ": " << reading.problem;
  }
}

// Walks the whole range of each global parameter through written_value and back through
// read_parameter_value. A text rounded so far that it lies nearer to a neighbouring raw value
// fails here, which limits how short the written texts may get.
TEST(ParameterValue, EveryRawValueReadsBackFromTheTextWrittenForItAndEndsStayWithinTheRange) {
  for (const ParameterDescriptor& p : real_layout().globals()) {
    // model_of gives null for a parameter the model does not describe. The assertion also protects
    // the dereferences of model below.
    const Parameter* model = model_of(p);
    ASSERT_NE(model, nullptr) << p.name;
    // Choices are written as names such as Bandpass, which have no number to compare with the
    // ends.
    if (model->unit != Unit::kChoice) {
      // The number of the end texts, in the unit, lies within the range.
      const auto number = [&](int32_t raw) {
        // strtod stops at the unit, so "17000 Hz" gives 17000, and it reads "-inf dB" as minus
        // infinity.
        return std::strtod(written_value(*model, raw).c_str(), nullptr);
      };
      const auto end = [&](int32_t raw) {
        return notation_of(model->unit, to_physical(*model, raw));
      };
      // The slack covers rounding in the last digits of a double. The absolute part is needed
      // where an end is 0 or slightly negative, because there the factor alone gives no slack or
      // even tightens the limit.
      EXPECT_LE(number(p.max_value), end(p.max_value) * (1 + 1e-12) + 1e-12) << p.name;
      EXPECT_GE(number(p.min_value), end(p.min_value) - std::fabs(end(p.min_value)) * 1e-12 - 1e-12)
          << p.name;
    }
    for (int32_t raw = p.min_value; raw <= p.max_value; ++raw) {
      const std::string text = written_value(*model, raw);
      const ValueReading reading = read_parameter_value(p, text);
      // Assertions, not expectations: the first bad value ends the test instead of reporting
      // thousands of failures.
      ASSERT_TRUE(reading.ok()) << p.name << " " << raw << " as '" << text
                                << "': " << reading.problem;
      ASSERT_EQ(reading.raw, raw) << p.name << " as '" << text << "'";
    }
  }
}

// Pins the form of the texts. A positive value on a signed scale carries a plus and zero carries
// no sign. Values without a unit keep their ".0", because "1" would read back as raw 1 and not as
// 32767.
TEST(ParameterValue, WrittenTextsAreShortAndInTheUnitPeopleRead) {
  const struct {
    const char* name;
    int32_t raw;
    const char* text;
  } expected[] = {
      {"Filter1Cut", 32767, "17000 Hz"},
      {"Filter1Cut", 0, "30 Hz"},
      {"Osc1Mix", 16384, "-6.0206 dB"},
      {"Osc1Mix", 0, "-inf dB"},
      {"Osc2Pitch", 0, "-12 st"},
      {"Osc2Pitch", 32768, "+12 st"},
      {"Osc2Pitch", 16384, "0 st"},
      {"Filter1Mode", 1, "Bandpass"},
      {"Osc1Shape", 32767, "1.0"},
      {"Osc1Shape", 0, "0.0"},
      {"Filter1Envelope", 20480, "+1.0"},
      {"Osc1Shift", 0, "1 harmonic"},
      {"Attack", 0, "0.1 ms"},
      {"Sustain", 127, "0 dB"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(written_value(*model_of(param(e.name)), e.raw), e.text) << e.name << " " << e.raw;
  }
}

TEST(ParameterValue, AnotherMachinesParameterTakesRawValuesOnly) {
  ParameterDescriptor other = param("Filter1Cut");
  // The descriptor is a copy, so the shared layout stays as it is. The name still matches, but the
  // changed range is enough for model_of to return null. Reading then falls back to raw integers,
  // and the range is written without a unit.
  other.max_value = 100;  // not the parameter whose curve the model knows
  EXPECT_EQ(model_of(other), nullptr);
  const ValueReading raw = read_parameter_value(other, "42");
  ASSERT_TRUE(raw.ok()) << raw.problem;
  EXPECT_EQ(raw.raw, 42);
  const ValueReading units = read_parameter_value(other, "1200Hz");
  ASSERT_FALSE(units.ok());
  EXPECT_NE(units.problem.find("takes raw integers 0..100"), std::string::npos) << units.problem;
  EXPECT_EQ(written_range(other), "0..100");
}

}  // namespace
