// A patch's portrait: the waves are the machine's own tables, the curves the engine's envelopes and
// filter.
#include <cmath>
#include <gtest/gtest.h>

#include "../host/real_machine.h"
#include "cli/patch_bank.h"
#include "cli/patch_portrait.h"
#include "params/param_index.h"
#include "playback/settling.h"
#include "plugin/machine_driver.h"

namespace {

PatchValues defaults() {
  PatchValues values{};
  for (int32_t p = 0; p < kGlobalParamCount; ++p)
    values[static_cast<size_t>(p)] = parameter(p).default_value;
  return values;
}

PatchValues values_of(const Patch& patch) {
  PatchValues values = defaults();
  for (const ParameterChange& c : patch.values) values[static_cast<size_t>(c.param)] = c.value;
  return values;
}

TEST(PatchPortrait, WavesAreTheTablesTheMachineBuildsForEveryFactoryPatch) {
  auto bank = PatchBank::open(ZU_PATCH_DIR, real_layout());
  ASSERT_TRUE(bank) << bank.error().text();
  for (const BankPatch& entry : bank.value().patches()) {
    SCOPED_TRACE(entry.patch.name);
    const PatchValues values = values_of(entry.patch);
    const PatchPortrait portrait = portray_patch(values, 44100);

    // The machine as a host runs it: the values on a tick, then render calls until every
    // glide has come to rest and the last tables are built.
    MachineDriver driver;
    driver.start(1);
    for (int32_t p = 0; p < kGlobalParamCount; ++p) driver.set(p, values[static_cast<size_t>(p)]);
    driver.tick();
    driver.render_samples(256 * (kSettlingRenderCalls + 2));
    const OscillatorSettings* records[] = {&driver.view().settings().osc1_settings,
                                           &driver.view().settings().osc2_settings};
    for (size_t osc = 0; osc < 2; ++osc) {
      ASSERT_NE(records[osc]->table, nullptr);
      const int16_t* table = records[osc]->table->level(0);
      const auto& wave = portrait.oscillators[osc].wave;
      EXPECT_TRUE(std::equal(wave.begin(), wave.end(), table)) << "oscillator " << osc + 1;
    }
    EXPECT_EQ(portrait.oscillators[0].sounds, values[kOsc1Mix] > 0);
    EXPECT_EQ(portrait.oscillators[1].sounds, values[kOsc2Mix] > 0);
  }
}

TEST(PatchPortrait, TheUnshapedRampHasTheHarmonicsOfASampledRamp) {
  const PatchPortrait portrait = portray_patch(defaults(), 44100);
  const auto& harmonics = portrait.oscillators[0].harmonics_db;
  EXPECT_NEAR(harmonics[0], 0.0, 1e-9);
  // A ramp of 256 steps has harmonic k at 1 / sin(pi k / 256), nearly 1/k low down.
  constexpr double kPi = 3.141592653589793;
  for (int k = 2; k <= 128; ++k) {
    const double expected = 20.0 * std::log10(std::sin(kPi / 256.0) / std::sin(kPi * k / 256.0));
    // The table holds each sample to within one unit, which moves the top ones a little.
    EXPECT_NEAR(harmonics[static_cast<size_t>(k - 1)], expected, 0.02) << k;
  }
}

TEST(PatchPortrait, EnvelopesRiseFallAndReleaseOnTheirSegmentTimes) {
  PatchValues values = defaults();
  values[kAttack] = 64;  // 52.63 ms: a quarter of the distance left per segment time
  values[kDecay] = 64;
  values[kSustain] = 64;  // level 64 / 127
  values[kRelease] = 70;
  const int32_t rate = 44100;
  const PatchPortrait portrait = portray_patch(values, rate);
  const std::vector<float>& amp = portrait.envelopes[0].values;
  const double n = 52.63 * 0.001 * rate;
  ASSERT_GT(portrait.hold_samples, static_cast<int32_t>(4 * n));
  // The attack's last sample, and the decay settled near the sustain by the note's end.
  const auto attack_length = static_cast<size_t>(std::ceil(n));
  EXPECT_NEAR(amp[attack_length - 1], 1.0 - std::pow(4.0, -static_cast<double>(attack_length) / n),
              1e-3);
  EXPECT_NEAR(amp[static_cast<size_t>(portrait.hold_samples) - 1], 64.0 / 127.0, 0.02);
  // One release segment time after the note ends, a quarter of the level is left.
  const double release = 0.1 * std::pow(100000.0, 70 * 1.08 / 127.0) * 0.001 * rate;
  const float at_end = amp[static_cast<size_t>(portrait.hold_samples) - 1];
  const size_t quarter =
      static_cast<size_t>(portrait.hold_samples) + static_cast<size_t>(std::lround(release)) - 1;
  ASSERT_LT(quarter, amp.size());
  EXPECT_NEAR(amp[quarter] / at_end, 0.25, 0.01);
}

TEST(PatchPortrait, KeyTrackingMovesTheCutoffWithTheNote) {
  PatchValues values = defaults();
  values[kFilter1Cut] = 16384;              // 30 x 566.7^0.5 = 714 Hz at A-4
  values[kFilter1KeyTrack] = 16384 + 8192;  // one octave per octave
  values[kFilter1Envelope] = 16384;         // no envelope
  const PatchPortrait portrait = portray_patch(values, 44100);
  const double base = 30.0 * std::pow(17000.0 / 30.0, 16384.0 / 32767.0);
  for (const FilterCurve& curve : portrait.filter_curves) {
    EXPECT_NEAR(curve.cutoff_hz, base * curve.note_hz / 440.0, 1e-6 * base) << int(curve.note);
    EXPECT_EQ(curve.cutoff_hz, curve.peak_cutoff_hz);
    ASSERT_EQ(curve.gain_db.size(), portrait.frequencies.size());
  }
  // Two octaves apart, the low-pass curves are the same shape two octaves apart.
  const FilterCurve& low = portrait.filter_curves[0];
  const FilterCurve& middle = portrait.filter_curves[1];
  EXPECT_NEAR(middle.cutoff_hz / low.cutoff_hz, 4.0, 1e-9);
  // Far below every cutoff the low-pass passes everything.
  EXPECT_NEAR(low.gain_db.front(), 0.0, 0.1);
}

}  // namespace
