// tick's walk over the global block: each value lands in its own field through its curve.
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "params/global_block.h"

namespace {

// Builds global blocks, decodes them into a SettingsBank and compares the outcome with a freshly
// made bank or with expected numbers. A GlobalBlock starts out full of no-values, so a test sets
// just the parameters it cares about and whatever moves in the bank was moved by them. The first
// tests work on the whole bank through a list of named readers, which shows which fields a
// parameter touches. The later ones check single curves: oscillator modes, shape words, filter
// words and envelope bytes.
constexpr double kRate = 44100.0;

// Every field of the bank that tick may write, and the current values it must not.
struct Field {
  // Used in failure messages and as a key; the ending ".current" marks the values that decoding
  // must leave alone.
  std::string name;
  // Widens every field to double so that integers, floats and doubles can be compared by one loop.
  std::function<double(const SettingsBank&)> read;
};

// Lists a reader for each field the tests watch. A setting missing here goes unnoticed by the
// whole-bank tests, so a new field in the settings has to be added to this list too.
std::vector<Field> bank_fields() {
  std::vector<Field> fields;
  // Pointers to members let one loop serve both oscillators, while the prefix keeps their field
  // names apart.
  const std::pair<const char*, OscillatorSettings SettingsBank::*> oscillators[] = {
      {"osc1.", &SettingsBank::osc1_settings}, {"osc2.", &SettingsBank::osc2_settings}};
  for (const auto& [prefix, record] : oscillators) {
    const std::string p = prefix;
    // The capture copies the member pointer, so the stored reader stays valid after the loop's own
    // variables are gone.
    fields.push_back({p + "mode", [r = record](const SettingsBank& b) { return (b.*r).mode; }});
    fields.push_back(
        {p + "changed", [r = record](const SettingsBank& b) { return (b.*r).changed; }});
    const std::pair<const char*, SmoothedInt OscillatorSettings::*> ints[] = {
        {"shape", &OscillatorSettings::shape},
        {"strength", &OscillatorSettings::strength},
        {"width", &OscillatorSettings::width},
        {"shift", &OscillatorSettings::shift}};
    for (const auto& [name, field] : ints) {
      fields.push_back({p + name, [r = record, f = field](const SettingsBank& b) {
                          return ((b.*r).*f).target;
                        }});
      // The current value is listed beside its target so that a decode which jumps straight to the
      // new value, instead of leaving it to the smoothing, shows up as a moved field.
      fields.push_back({p + name + ".current", [r = record, f = field](const SettingsBank& b) {
                          return ((b.*r).*f).current;
                        }});
    }
    const std::pair<const char*, SmoothedValue OscillatorSettings::*> values[] = {
        {"pitch", &OscillatorSettings::pitch},
        {"double_level", &OscillatorSettings::double_level},
        {"double_pitch", &OscillatorSettings::double_pitch},
        {"double_pitch_lin", &OscillatorSettings::double_pitch_lin},
        {"mix", &OscillatorSettings::mix}};
    for (const auto& [name, field] : values) {
      fields.push_back({p + name, [r = record, f = field](const SettingsBank& b) {
                          return ((b.*r).*f).target;
                        }});
      fields.push_back({p + name + ".current", [r = record, f = field](const SettingsBank& b) {
                          return ((b.*r).*f).current;
                        }});
    }
  }
  const std::pair<const char*, SmoothedValue FilterSettings::*> filter[] = {
      {"cutoff", &FilterSettings::cutoff},
      {"emphasis", &FilterSettings::emphasis},
      {"env_amount", &FilterSettings::env_amount},
      {"key_track", &FilterSettings::key_track}};
  for (const auto& [name, field] : filter) {
    const std::string n = std::string("filter.") + name;
    fields.push_back(
        {n, [f = field](const SettingsBank& b) { return (b.filter_settings.*f).target; }});
    fields.push_back({n + ".current", [f = field](const SettingsBank& b) {
                        return (b.filter_settings.*f).current;
                      }});
  }
  fields.push_back({"filter.mode", [](const SettingsBank& b) { return b.filter_settings.mode; }});
  // Envelope settings are plain values without a target and current pair, so each one has a single
  // reader.
  const std::pair<const char*, EnvelopeSettings SettingsBank::*> envelopes[] = {
      {"amp_env.", &SettingsBank::amp_env_settings},
      {"osc1_env.", &SettingsBank::osc1_env_settings},
      {"osc2_env.", &SettingsBank::osc2_env_settings},
      {"filter_env.", &SettingsBank::filter_env_settings}};
  for (const auto& [prefix, record] : envelopes) {
    const std::string p = prefix;
    fields.push_back(
        {p + "attack_coef", [r = record](const SettingsBank& b) { return (b.*r).attack_coef; }});
    fields.push_back({p + "attack_length",
                      [r = record](const SettingsBank& b) { return (b.*r).attack_length; }});
    fields.push_back(
        {p + "decay_coef", [r = record](const SettingsBank& b) { return (b.*r).decay_coef; }});
    fields.push_back(
        {p + "sustain", [r = record](const SettingsBank& b) { return (b.*r).sustain; }});
    fields.push_back(
        {p + "release_coef", [r = record](const SettingsBank& b) { return (b.*r).release_coef; }});
  }
  return fields;
}

// The fields in which two banks differ.
std::set<std::string> differing(const SettingsBank& a, const SettingsBank& b) {
  std::set<std::string> names;
  for (const Field& field : bank_fields()) {
    // The comparison is exact: even the smallest change counts, and a NaN would be reported as
    // differing from itself.
    if (field.read(a) != field.read(b)) names.insert(field.name);
  }
  return names;
}

// A value inside the range that differs from every creation value.
int32_t telling_value(int32_t index) {
  const Parameter& p = parameter(index);
  // Steps down a third of the range from the top. For 0..32767 that is 32767 - 10922 = 21845; for
  // a mode of 0..1 the integer division gives 0 and the result is 1, still inside the range.
  return p.max_value - (p.max_value - p.min_value) / 3;
}

TEST(GlobalBlockDecoding, BlockOfNoValuesChangesNothing) {
  SettingsBank bank;
  GlobalBlock().decode_into(bank);
  // Comparing sets rather than testing for emptiness makes a failure print the names of the fields
  // that moved.
  EXPECT_EQ(differing(bank, SettingsBank{}), std::set<std::string>{});
}

// Each global parameter moves fields of its own, targets only, and no two share a field.
TEST(GlobalBlockDecoding, EachParameterWritesItsOwnTargetsOnly) {
  // Collects the fields moved by the parameters so far; it has to outlive the loop for sharing to
  // be noticed.
  std::set<std::string> claimed;
  for (int32_t index = 0; index < kGlobalParamCount; ++index) {
    SettingsBank bank;
    GlobalBlock().set(index, telling_value(index)).decode_into(bank, kRate);
    const std::set<std::string> moved = differing(bank, SettingsBank{});
    // Fails if the parameter has no effect, or if its telling value happens to equal the creation
    // value.
    EXPECT_FALSE(moved.empty()) << parameter(index).name;
    for (const std::string& field : moved) {
      EXPECT_FALSE(field.ends_with(".current")) << parameter(index).name << " moved " << field;
      // insert reports false for a name already present, which means an earlier parameter moved
      // the same field.
      EXPECT_TRUE(claimed.insert(field).second) << parameter(index).name << " shares " << field;
    }
  }
}

// A no-value in one field keeps what that field held; every other value still applies.
TEST(GlobalBlockDecoding, NoValueKeepsItsFieldWhileTheOthersApply) {
  // The two blocks give each parameter two different values, so a field shows which block it was
  // last written from.
  GlobalBlock first, second;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    first.set(i, parameter(i).min_value);
    second.set(i, telling_value(i));
  }
  SettingsBank all_first, all_second;
  first.decode_into(all_first);
  second.decode_into(all_second);
  for (int32_t index = 0; index < kGlobalParamCount; ++index) {
    SettingsBank alone;
    GlobalBlock().set(index, telling_value(index)).decode_into(alone);
    // The fields belonging to this parameter are found by decoding it alone, so no table of
    // parameters and fields has to be kept here.
    const std::set<std::string> own = differing(alone, SettingsBank{});

    SettingsBank bank;
    first.decode_into(bank);
    // Works on a copy, so that the no-value of one round does not carry over into the next.
    GlobalBlock block = second;
    block.set(index, parameter(index).no_value);
    block.decode_into(bank);
    for (const Field& field : bank_fields()) {
      // The skipped parameter's fields must still hold what the first block wrote; the rest must
      // look as if only the second block had been decoded.
      const SettingsBank& expected = own.count(field.name) != 0 ? all_first : all_second;
      EXPECT_EQ(field.read(bank), field.read(expected))
          << parameter(index).name << ": " << field.name;
    }
  }
}

TEST(OscillatorModeDecoding, ChangeIsFlaggedAndTheFlagSurvivesAReturn) {
  SettingsBank bank;
  // The bank starts in mode 0, so writing 0 again is no change and must not raise the flag.
  GlobalBlock().set(kOsc1Mode, 0).decode_into(bank);
  EXPECT_EQ(bank.osc1_settings.changed, 0);
  GlobalBlock().set(kOsc1Mode, 1).decode_into(bank);
  EXPECT_EQ(bank.osc1_settings.mode, 1);
  EXPECT_NE(bank.osc1_settings.changed, 0);
  // Going back to mode 0 is a change of its own, and decoding does not lower a flag that is
  // already up. Comparing the mode with its first value would therefore miss what happened in
  // between.
  GlobalBlock().set(kOsc1Mode, 0).decode_into(bank);
  EXPECT_EQ(bank.osc1_settings.mode, 0);
  EXPECT_NE(bank.osc1_settings.changed, 0);
  EXPECT_EQ(bank.osc2_settings.changed, 0);
}

TEST(OscillatorModeDecoding, OutOfRangeModeKeepsTheMode) {
  SettingsBank bank;
  GlobalBlock().set(kOsc2Mode, 1).decode_into(bank);
  // Lowered by hand, because the switch to mode 1 raised it and decoding does not clear it. A flag
  // raised by a rejected mode would otherwise go unseen.
  bank.osc2_settings.changed = 0;
  for (int32_t mode : {2, 100, 254}) {
    GlobalBlock().set(kOsc2Mode, mode).decode_into(bank);
    EXPECT_EQ(bank.osc2_settings.mode, 1);
    EXPECT_EQ(bank.osc2_settings.changed, 0);
  }
}

TEST(ShapeWordDecoding, WordsAboveTheRangeAreClamped) {
  // 32768..65534 read as negative; the table builder must never see them.
  SettingsBank bank;
  // As signed 16-bit words 32768 is -32768, 40000 is -25536 and 65534 is -2, so all three clamp to
  // 0. The fourth, 32767, is the largest positive word and must pass unchanged.
  GlobalBlock()
      .set(kOsc1Shape, 32768)
      .set(kOsc1Strength, 40000)
      .set(kOsc1Width, 65534)
      .set(kOsc1Shift, 32767)
      .decode_into(bank);
  EXPECT_EQ(bank.osc1_settings.shape.target, 0);
  EXPECT_EQ(bank.osc1_settings.strength.target, 0);
  EXPECT_EQ(bank.osc1_settings.width.target, 0);
  EXPECT_EQ(bank.osc1_settings.shift.target, 32767);
}

// One word sent to four filter parameters at once, with the physical value each of them should
// reach.
struct FilterCurve {
  int32_t word;
  double cutoff_hz;
  double emphasis;
  // Linear in the word: 29490 * 8 / 32768 - 4 = 3.199707. Key tracking in the next column is half
  // of it.
  double env_amount;
  double key_track;
};

// 30 Hz to 17000 Hz exponentially; q from sqrt 2 through 0.125 at 90 % to -0.045.
constexpr FilterCurve kFilterCurves[] = {
    {0, 30.0, 1.414214, -4.0, -2.0},
    {16384, 714.212, 0.668819, 0.0, 0.0},
    {29490, 9017.60, 0.125006, 3.199707, 1.599854},  // just below the knee
    {32767, 17000.0, -0.045, 3.999756, 1.999878},
};

TEST(FilterWordDecoding, WordsFollowTheirCurves) {
  for (const double rate : {22050.0, 44100.0, 96000.0}) {
    for (const FilterCurve& c : kFilterCurves) {
      SettingsBank bank;
      GlobalBlock()
          .set(kFilter1Cut, c.word)
          .set(kFilter1Emph, c.word)
          .set(kFilter1Envelope, c.word)
          .set(kFilter1KeyTrack, c.word)
          .set(kFilter1Mode, 1)
          .decode_into(bank, rate);
      const FilterSettings& s = bank.filter_settings;
      // The target is stored as a fraction of the sample rate, so it is multiplied back to hertz.
      // It is not held below half the rate: 17000 Hz at 22050 Hz is stored as about 0.771. The
      // tolerance is relative because the curve spans several hundredfold.
      EXPECT_NEAR(s.cutoff.target * rate, c.cutoff_hz, c.cutoff_hz * 1e-6) << c.word;
      EXPECT_NEAR(s.emphasis.target, c.emphasis, 1e-6) << c.word;
      EXPECT_NEAR(s.env_amount.target, c.env_amount, 1e-6) << c.word;
      EXPECT_NEAR(s.key_track.target, c.key_track, 1e-6) << c.word;
      EXPECT_EQ(s.mode, 1);
    }
  }
}

TEST(FilterWordDecoding, EmphasisMeetsExactlyAtTheKnee) {
  // 0.9 of full scale lies between two words; both sides land on 0.125 within a step.
  SettingsBank below, above;
  // 0.9 * 32767 is 29490.3, so these two neighbouring words fall on either side of the knee.
  GlobalBlock().set(kFilter1Emph, 29490).decode_into(below);
  GlobalBlock().set(kFilter1Emph, 29491).decode_into(above);
  EXPECT_NEAR(below.filter_settings.emphasis.target, 0.125, 1e-4);
  EXPECT_NEAR(above.filter_settings.emphasis.target, 0.125, 1e-4);
  // The value must keep falling across the knee; a jump upwards within the tolerance above would
  // pass unnoticed without this.
  EXPECT_GT(below.filter_settings.emphasis.target, above.filter_settings.emphasis.target);
}

// One byte given to attack, decay and release together. The length is in samples: 2322 at 44100 Hz
// is about 52.7 ms. On the longer rows length times coefficient stays near 1.386, as in 2322 *
// 0.000597073.
struct TimeCase {
  int32_t byte;
  int32_t attack_length;
  double coefficient;
};

// Lengths and coefficients at 44100 Hz; the coefficients to their six shown digits.
constexpr TimeCase kTimes[] = {
    {0, 5, 0.269738},         {32, 102, 0.0136086},        {64, 2322, 0.000597073},
    {96, 53252, 2.60328e-05}, {127, 1107742, 1.25146e-06}, {128, 1221683, 1.13474e-06},
};

TEST(EnvelopeByteDecoding, TimeBytesGiveLengthsAndCoefficients) {
  for (const TimeCase& c : kTimes) {
    SettingsBank bank;
    GlobalBlock()
        .set(kAttack, c.byte)
        .set(kDecay, c.byte)
        .set(kRelease, c.byte)
        .decode_into(bank, kRate);
    const EnvelopeSettings& s = bank.amp_env_settings;
    EXPECT_EQ(s.attack_length, c.attack_length) << c.byte;
    // Six significant digits can be off by up to 5e-6 of the value, so the tolerance is relative
    // and no tighter than the table.
    EXPECT_NEAR(s.attack_coef, c.coefficient, c.coefficient * 5e-6) << c.byte;
    // Decay and release go through the same curve as attack, so equal bytes must give exactly
    // equal coefficients.
    EXPECT_EQ(s.decay_coef, s.attack_coef) << c.byte;
    EXPECT_EQ(s.release_coef, s.attack_coef) << c.byte;
  }
}

TEST(EnvelopeByteDecoding, LengthsScaleWithTheSampleRate) {
  SettingsBank slow, fast;
  GlobalBlock().set(kOsc2Attack, 64).decode_into(slow, 22050.0);
  GlobalBlock().set(kOsc2Attack, 64).decode_into(fast, 88200.0);
  // Lengths are whole samples, so a rounding of up to one sample at the slow rate grows to four
  // when scaled to the fast one.
  EXPECT_NEAR(fast.osc2_env_settings.attack_length, 4.0 * slow.osc2_env_settings.attack_length,
              4.0);
}

TEST(EnvelopeByteDecoding, SustainIsTheByteOver127) {
  const struct {
    int32_t byte;
    // Byte 128 gives 128/127, about 1.0079: sustain may exceed 1 and is not clamped.
    float sustain;
  } cases[] = {{0, 0.0f}, {127, 1.0f}, {128, 128.0f / 127.0f}, {64, 64.0f / 127.0f}};
  for (const auto& c : cases) {
    SettingsBank bank;
    GlobalBlock().set(kFilterSustain, c.byte).decode_into(bank);
    EXPECT_FLOAT_EQ(bank.filter_env_settings.sustain, c.sustain) << c.byte;
  }
}

}  // namespace
