// The control ports' units and curves against the machine's own conversions and display texts.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "lv2/control_port.h"
#include "params/global_block.h"
#include "params/param_index.h"
#include "params/value_display.h"
#include "plugin/parameter_table.h"

namespace {

// Checks the two conversions behind the control ports: port_value turns a raw integer into the
// port's unit, and raw_value finds the raw integer for a port value. Most tests loop over the
// parameter table and compare the ports with display texts, the decoded filter and envelope
// settings, or the conversion run backwards. A port carries a float, so trips there and back
// narrow the value first, as a host would. Distances between values are taken on the port's own
// scale, linear or logarithmic.
float as_port_float(const ControlPort& port, int32_t raw) {
  return static_cast<float>(port_value(port, raw));
}

// The distance between two port values on the port's own scale.
double gap(const ControlPort& port, double a, double b) {
  // On a logarithmic port the distance is the log of the ratio, which needs values above zero. The
  // envelope times start at 0.1 ms and the cutoff at 30 Hz, so both qualify.
  return port.descriptor->logarithmic ? std::log(b) - std::log(a) : b - a;
}

// Undoes gap: moving from a by gap(a, b) lands on b. On a logarithmic port, half the distance from
// 100 to 400 leads to 200, not 250.
double along(const ControlPort& port, double a, double distance) {
  return port.descriptor->logarithmic ? a * std::exp(distance) : a + distance;
}

// Goes through every raw value of every parameter, because a sampled test could miss the few that
// collide.
TEST(ControlPort, EveryRawValueSurvivesTheTripThroughItsPortFloat) {
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const ControlPort port = control_port(param);
    const ParameterInfo& info = kParameters[param];
    int32_t shared = 0;
    for (int32_t raw = info.min_value; raw <= info.max_value; ++raw) {
      const float value = as_port_float(port, raw);
      const int32_t back = raw_value(port, value);
      if (back == raw) continue;
      // The pitch curve is flat at both ends: a few neighbouring raw values differ by
      // less than a float step there and cannot be told apart by any port value.
      EXPECT_EQ(port.descriptor->unit, Unit::kSemitones)
          << info.name << " raw " << raw << " gave " << back;
      // The two raw values must give the same float. If the floats differed, raw_value could have
      // told them apart and the mismatch would be an error.
      EXPECT_EQ(as_port_float(port, back), value) << info.name << " raw " << raw;
      EXPECT_TRUE(raw - info.min_value < 16 || info.max_value - raw < 16)
          << info.name << " " << raw;
      ++shared;
    }
    // Limits how many raw values of one parameter may be lost this way, at both ends together.
    EXPECT_LE(shared, 24) << info.name;
  }
}

TEST(ControlPort, AValueBetweenTwoStepsGoesToTheNearerOne) {
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const ControlPort port = control_port(param);
    const ParameterInfo& info = kParameters[param];
    const int32_t span = info.max_value - info.min_value;
    // Tests roughly 157 places per parameter: a span of 32767 gives a stride of 208. A span below
    // 157 would give 0 and an endless loop, so the stride is at least 1.
    const int32_t stride = std::max(1, span / 157);
    // Stops before the maximum, because each step is compared with raw + 1.
    for (int32_t raw = info.min_value; raw < info.max_value; raw += stride) {
      const double a = port_value(port, raw);
      const double b = port_value(port, raw + 1);
      const double half = gap(port, a, b) / 2;
      // Probes just short of the midpoint and, on the next line, just past it. The exact midpoint
      // is left out, since rounding could send it either way.
      EXPECT_EQ(raw_value(port, along(port, a, half * 0.98)), raw) << info.name << " " << raw;
      EXPECT_EQ(raw_value(port, along(port, a, half * 1.02)), raw + 1) << info.name << " " << raw;
    }
  }
}

TEST(ControlPort, ValuesBeyondTheRangeGiveItsEndsAndNanGivesTheDefault) {
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const ControlPort port = control_port(param);
    const ParameterInfo& info = kParameters[param];
    const double low = port_value(port, info.min_value);
    const double high = port_value(port, info.max_value);
    EXPECT_LT(low, high) << info.name;
    // Subtracting the magnitude and one more gives a value below the range whatever the sign: -12
    // becomes -25, and 30 becomes -1. A logarithmic port thus also gets a negative value, which
    // has no logarithm.
    EXPECT_EQ(raw_value(port, low - std::abs(low) - 1.0), info.min_value) << info.name;
    EXPECT_EQ(raw_value(port, -INFINITY), info.min_value) << info.name;
    EXPECT_EQ(raw_value(port, high + std::abs(high) + 1.0), info.max_value) << info.name;
    EXPECT_EQ(raw_value(port, INFINITY), info.max_value) << info.name;
    // NaN compares false with everything, so limiting it to the range would not settle on a value;
    // the default is expected instead.
    EXPECT_EQ(raw_value(port, NAN), info.default_value) << info.name;
  }
}

// The number the machine's display text shows for a port value, where the two share a
// quantity: the display gives sustain and mix levels in dB, the ports as factors.
double displayed_quantity(int32_t param, double port) {
  // Turns a factor into decibels, so 0.5 becomes about -6.02. A factor of 0 would give minus
  // infinity, which the caller handles beforehand by its text. The filter's sustain is absent
  // because its display shows the factor itself.
  switch (param) {
    case kOsc1Sustain:
    case kOsc2Sustain:
    case kSustain:
    case kOsc1Mix:
    case kOsc2Double:
    case kOsc2Mix: return 20.0 * std::log10(port);
    default: return port;
  }
}

TEST(ControlPort, PortValuesAreTheQuantitiesTheMachineDisplays) {
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const ControlPort port = control_port(param);
    const ParameterInfo& info = kParameters[param];
    // The display names the modes and shows the cutoff as a plain fraction.
    if (port.descriptor->unit == Unit::kChoice || param == kFilter1Cut) continue;
    for (int32_t raw = info.min_value; raw <= info.max_value; ++raw) {
      const std::string text = describe_parameter_value(static_cast<uint32_t>(param), raw);
      const double value = port_value(port, raw);
      // Handled before parsing, as this text has no decimal point and would fail the check below.
      // The port value for it must be exactly 0.
      if (text == "-inf") {
        EXPECT_EQ(value, 0.0) << info.name << " " << raw;
        continue;
      }
      char* end = nullptr;
      const double shown = std::strtod(text.c_str(), &end);
      const char* point = std::strchr(text.c_str(), '.');
      ASSERT_NE(point, nullptr) << text;
      // Counts the digits printed after the point, which sets how exact the text can be. Two
      // digits allow a difference of 0.005, with a little added for floating-point error.
      const auto decimals = static_cast<int>(std::strspn(point + 1, "0123456789"));
      // Printed with `decimals` digits: within half a unit of the last one.
      const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 1e-12;
      EXPECT_NEAR(displayed_quantity(param, value), shown, tolerance)
          << info.name << " raw " << raw << " shows " << text;
    }
  }
}

// Sets only the cutoff in a block and decodes it as the engine would. The decoded target is a
// fraction of the sample rate, so multiplying by the rate must give the same hertz at all three
// rates.
TEST(ControlPort, CutoffHertzIsTheFilterCurveAtAnySampleRate) {
  const ControlPort port = control_port(kFilter1Cut);
  for (const double rate : {22050.0, 44100.0, 96000.0}) {
    for (int32_t raw = 0; raw <= 32767; raw += 13) {
      SettingsBank bank;
      GlobalBlock().set(kFilter1Cut, raw).decode_into(bank, rate);
      const double hz = bank.filter_settings.cutoff.target * rate;
      EXPECT_NEAR(port_value(port, raw), hz, hz * 1e-12) << raw;
    }
  }
  EXPECT_NEAR(port_value(port, 0), 30.0, 1e-9);
  // The loop above steps by 13 and ends at 32760, so the top of the range needs its own check.
  EXPECT_NEAR(port_value(port, 32767), 17000.0, 1e-7);
}

TEST(ControlPort, EnvelopeMillisecondsAreTheEnvelopesSegmentTimes) {
  const ControlPort port = control_port(kAttack);
  constexpr double kRate = 48000.0;
  for (int32_t byte = 0; byte <= 128; ++byte) {
    const EnvelopeSettings settings = envelope_from_bytes(byte, 0, 0, 0, kRate);
    // Milliseconds to samples, not rounded: 0.1 ms at 48000 Hz is 4.8 samples, for which the
    // segment length is 5.
    const double samples = port_value(port, byte) * kRate * 0.001;
    EXPECT_EQ(settings.attack_length, static_cast<int32_t>(std::ceil(samples))) << byte;
    // The coefficient uses the unrounded sample count. Multiplying by 1 - coef once per sample
    // leaves a quarter after that many samples.
    EXPECT_EQ(settings.attack_coef, static_cast<float>(1.0 - std::pow(4.0, -1.0 / samples)))
        << byte;
  }
}

// Stricter than the trip of all raw values, which lets neighbours share a float near the ends of
// the pitch range. A default must come back as itself.
TEST(ControlPort, DefaultsAreTheParameterTablesDefaults) {
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const ControlPort port = control_port(param);
    const ParameterInfo& info = kParameters[param];
    EXPECT_EQ(raw_value(port, as_port_float(port, info.default_value)), info.default_value)
        << info.name;
  }
}

// What one port should report: its unit, its scale, and its values at the parameter's minimum,
// default and maximum raw values. Some tops lie off a round number because of the raw range: a
// sustain byte of 128 over 127 is slightly above 1, and a mix of 32767 / 32768 slightly below.
struct UnitCase {
  int32_t param;
  Unit unit;
  const char* uri;  // the end of the unit's URI, or "" for none
  bool logarithmic;
  double at_min, at_default, at_max;
};

TEST(ControlPort, EachPortSpeaksItsUnit) {
  const UnitCase cases[] = {
      {kOsc1Mode, Unit::kChoice, "", false, 0, 0, 1},
      {kOsc1Shape, Unit::kNone, "", false, 0, 0, 1},
      {kOsc1Width, Unit::kNone, "", false, 0, 1, 1},
      {kOsc2Shift, Unit::kHarmonic, "", false, 1, 1, 16},
      {kOsc1Pitch, Unit::kSemitones, "#semitone12TET", false, -12, 0, 12},
      {kOsc2DblPitch, Unit::kSemitones, "#semitone12TET", false, -12, 0, 12},
      {kOsc1Attack, Unit::kMilliseconds, "#ms", true, 0.1, 0.1, 27702.546},
      {kRelease, Unit::kMilliseconds, "#ms", true, 0.1, 0.7087, 27702.546},
      {kSustain, Unit::kGain, "#coef", false, 0, 50 / 127.0, 128 / 127.0},
      {kFilterSustain, Unit::kFactor, "#coef", false, 0, 50 / 127.0, 128 / 127.0},
      {kOsc1Mix, Unit::kGain, "#coef", false, 0, 32767 / 32768.0, 32767 / 32768.0},
      {kOsc2Double, Unit::kGain, "#coef", false, 0, 0, 32767 / 32768.0},
      {kOsc2DblPitchLin, Unit::kHertz, "#hz", false, -20, 0, 20},
      {kFilter1Cut, Unit::kHertz, "#hz", true, 30, 17000, 17000},
      {kFilter1Emph, Unit::kNone, "", false, 0, 0, 1},
      {kFilter1Envelope, Unit::kFactor, "#coef", false, -4, 0, 32767 / 4096.0 - 4},
      {kFilter1KeyTrack, Unit::kFactor, "#coef", false, -2, 0, 32767 / 8192.0 - 2},
      {kFilter1Mode, Unit::kChoice, "", false, 0, 0, 2},
  };
  for (const UnitCase& c : cases) {
    const ControlPort port = control_port(c.param);
    const ParameterInfo& info = kParameters[c.param];
    EXPECT_EQ(port.descriptor->unit, c.unit) << info.name;
    const std::string unit = port.unit_uri != nullptr ? port.unit_uri : "";
    // Every string ends with an empty one, so the first test alone would accept a unit where none
    // is expected. The second requires the port's unit to be empty exactly when the expected one
    // is.
    EXPECT_TRUE(unit.ends_with(c.uri) && (unit.empty() == (*c.uri == '\0'))) << info.name;
    EXPECT_EQ(port.descriptor->logarithmic, c.logarithmic) << info.name;
    EXPECT_NEAR(port_value(port, info.min_value), c.at_min, 1e-3) << info.name;
    EXPECT_NEAR(port_value(port, info.default_value), c.at_default, 1e-3) << info.name;
    EXPECT_NEAR(port_value(port, info.max_value), c.at_max, 1e-3) << info.name;
  }
}

TEST(ControlPort, ModePortsNameEveryValue) {
  const Parameter& filter = *control_port(kFilter1Mode).descriptor;
  // Stops the test if the count is wrong, before the loop asks for a name that may not exist.
  ASSERT_EQ(filter.choices.size(), 3u);
  for (int32_t value = 0; value < 3; ++value) {
    // The filter's names are the machine's own display texts.
    EXPECT_STREQ(choice_name(filter, value), describe_parameter_value(kFilter1Mode, value));
  }
  for (const int32_t param : {kOsc1Mode, kOsc2Mode}) {
    const Parameter& mode = *control_port(param).descriptor;
    ASSERT_EQ(mode.choices.size(), 2u);
    EXPECT_STREQ(choice_name(mode, 0), "Ramp");
    EXPECT_STREQ(choice_name(mode, 1), "Pulse");
  }
}

// A capital inside the name starts a new word, while a digit stays with the word before it:
// Osc2DblPitchLin becomes osc2_dbl_pitch_lin. Labels split at the same places but keep their
// capitals.
TEST(ControlPort, SymbolsAreTheNamesInLowerCaseWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Osc1Shape", "osc1_shape"},
      {"Osc2DblPitchLin", "osc2_dbl_pitch_lin"},
      {"Filter1KeyTrack", "filter1_key_track"},
      {"FilterAttack", "filter_attack"},
      {"Attack", "attack"},
      {"Osc1Mode", "osc1_mode"},
  };
  for (const auto& [name, symbol] : cases) EXPECT_EQ(port_symbol(name), symbol);
  EXPECT_EQ(port_label("Osc2DblPitch"), "Osc2 Dbl Pitch");

  // Starts with the symbols midi_in, out and latency already taken, so a parameter that used one
  // of them would fail as a duplicate too.
  std::set<std::string> seen = {"midi_in", "out", "latency"};
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const std::string symbol = port_symbol(kParameters[param].name);
    // The next check reads the first character, so an empty symbol has to stop the test here.
    ASSERT_FALSE(symbol.empty());
    // LV2 requires a symbol to be a valid C identifier. The cast is needed because isalpha is
    // undefined for negative char values.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(symbol[0]))) << symbol;
    EXPECT_EQ(symbol.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
        << symbol;
    // insert reports false in second when the symbol was already there.
    EXPECT_TRUE(seen.insert(symbol).second) << symbol << " is not unique";
  }
}

}  // namespace
