// The machine as the host drives it: initialise, tick, render and stop.
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

#include "params/param_index.h"
#include "plugin/machine_driver.h"
#include "support/measured_frequency.h"

namespace {

// Drives whole machines through MachineDriver and checks both the sound and the state behind it. A
// test writes parameters and notes into the blocks, tick() takes them over as targets and note
// starts, and render() first smooths the settings and builds at most one queued table, then fills
// the buffer in chunks of up to 32 samples. One render is therefore one smoothing step however
// many samples it asks for, and several tests count on that. Expected values follow from the
// eighth rule for integer glides and from delays counted in 128ths of a tick.
constexpr uint8_t kA440 = 0x5A;

// A voice sounds until its amplitude envelope has fallen below the silence threshold.
bool sounding(const Voice& voice) {
  // The attack counts as sounding whatever its level, because it can still be below the threshold
  // while it climbs.
  return voice.amp_env().stage() == Envelope::kAttack ||
         voice.amp_env().value() >= Envelope::kSilenceThreshold;
}

// The slots a level does not use are never written; compare the cycles only.
bool same_cycles(const WaveTable& a, const WaveTable& b) {
  for (int level = 0; level < kTableLevels; ++level) {
    // Each level uses half as many slots as the one before.
    const int slots = kTableSlots >> level;
    if (!std::equal(a.level(level), a.level(level) + slots, b.level(level))) return false;
  }
  return true;
}

TEST(MachineInitialise, BuildsBothTablesOnceAndSetsThePhaseScale) {
  MachineDriver driver;
  driver.base->initialise(0);
  // The expected scale equals 2^32 / 44100.
  EXPECT_NEAR(driver.view().settings().osc1_settings.phase_scale, 97391.5487, 1e-4);
  EXPECT_EQ(driver.view().settings().osc2_settings.phase_scale,
            driver.view().settings().osc1_settings.phase_scale);
  EXPECT_NE(driver.view().settings().osc1_settings.table, nullptr);
  EXPECT_NE(driver.view().settings().osc2_settings.table, nullptr);
  EXPECT_EQ(driver.view().table_store().size(), 2);
  EXPECT_TRUE(driver.view().rebuild_queue().empty());
  const WaveTable* first = driver.view().settings().osc1_settings.table;
  driver.base->initialise(0);
  // Comparing addresses is enough here: with no setting changed, the second call must not replace
  // the table.
  EXPECT_EQ(driver.view().settings().osc1_settings.table, first);  // nothing rebuilt
  EXPECT_EQ(driver.view().table_store().size(), 2);
}

TEST(MachineInitialise, NonPositiveSampleRateKeepsThePreviousScale) {
  MachineDriver driver(48000);
  driver.base->initialise(0);
  // A reference, so the later checks read the machine's present scale; the copy below it keeps the
  // value to compare with.
  const double& phase_scale = driver.view().settings().osc1_settings.phase_scale;
  const double at_48k = phase_scale;
  driver.timing.sample_rate = 0;
  driver.base->initialise(0);
  EXPECT_EQ(phase_scale, at_48k);
  driver.timing.sample_rate = -44100;
  // A tick also has to cope with the negative rate. The cutoff target checked at the end would
  // turn infinite or not-a-number if the bad rate entered its calculation.
  driver.tick();
  driver.base->initialise(0);
  EXPECT_EQ(phase_scale, at_48k);
  EXPECT_TRUE(std::isfinite(driver.view().settings().filter_settings.cutoff.target));
}

TEST(MachineTick, BlockOfNoValuesChangesNothing) {
  MachineDriver driver;
  driver.start();
  driver.tick();
  // A copy and not a reference, or the comparison below would set the bank against itself.
  const SettingsBank before = driver.view().settings();
  driver.tick();  // every field holds its no-value now
  const SettingsBank& after = driver.view().settings();
  EXPECT_EQ(
      std::memcmp(&before.amp_env_settings, &after.amp_env_settings, sizeof(EnvelopeSettings)), 0);
  EXPECT_EQ(before.filter_settings.cutoff.target, after.filter_settings.cutoff.target);
  EXPECT_EQ(before.osc1_settings.mix.target, after.osc1_settings.mix.target);
  EXPECT_EQ(before.osc2_settings.shape.target, after.osc2_settings.shape.target);
  EXPECT_EQ(before.osc2_settings.mode, after.osc2_settings.mode);
  // A mode field left at its no-value must not raise the flag, as that would rebuild the table
  // after every tick.
  EXPECT_EQ(after.osc2_settings.changed, 0);
}

// A raw word written to one parameter and the target it must become. Words are divided by 32768,
// so 8192 gives 0.25; the linear detune maps 0 to 32768 onto -20 to 20.
struct WordCase {
  uint32_t index;
  int32_t word;
  double target;
};

class MachineTickWords : public testing::TestWithParam<WordCase> {};

TEST_P(MachineTickWords, StoreTheirScaledTarget) {
  MachineDriver driver;
  driver.start();
  driver.set(static_cast<int32_t>(GetParam().index), GetParam().word);
  driver.tick();
  const SettingsBank& s = driver.view().settings();
  // Runs parallel to the index list below. A case for another parameter needs an entry in both, at
  // the same position.
  const double targets[] = {
      s.osc1_settings.pitch.target,        s.osc1_settings.mix.target,
      s.osc2_settings.pitch.target,        s.osc2_settings.double_level.target,
      s.osc2_settings.double_pitch.target, s.osc2_settings.double_pitch_lin.target,
      s.osc2_settings.mix.target};
  const uint32_t indexes[] = {kOsc1Pitch,    kOsc1Mix,         kOsc2Pitch, kOsc2Double,
                              kOsc2DblPitch, kOsc2DblPitchLin, kOsc2Mix};
  for (size_t i = 0; i < 7; ++i) {
    if (indexes[i] == GetParam().index) {
      // Exact equality holds because dividing by a power of two loses nothing in a double.
      EXPECT_EQ(targets[i], GetParam().target);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    PitchMixDetune, MachineTickWords,
    testing::Values(WordCase{kOsc1Pitch, 0, 0.0}, WordCase{kOsc1Pitch, 16384, 0.5},
                    WordCase{kOsc1Pitch, 32768, 1.0}, WordCase{kOsc1Mix, 32767, 0.999969482421875},
                    WordCase{kOsc2Pitch, 32768, 1.0}, WordCase{kOsc2Double, 16384, 0.5},
                    WordCase{kOsc2DblPitch, 8192, 0.25}, WordCase{kOsc2DblPitchLin, 0, -20.0},
                    WordCase{kOsc2DblPitchLin, 16384, 0.0}, WordCase{kOsc2DblPitchLin, 32768, 20.0},
                    WordCase{kOsc2Mix, 1, 1.0 / 32768.0}));

TEST(MachineTick, ModeFlippedAndBackBetweenRendersIsBuiltOnceWithTheModeInForce) {
  MachineDriver driver;
  driver.start();
  driver.tick();
  float out[32];
  driver.render(out, 32);
  const WaveTable* before = driver.view().settings().osc1_settings.table;
  // Copied by value, because the store keeps only two tables and the old one need not outlive the
  // rebuild.
  const WaveTable ramp = *before;
  driver.set(kOsc1Mode, 1);
  driver.tick();
  driver.set(kOsc1Mode, 0);
  driver.tick();
  // Returning to the old mode does not withdraw the request: the flag stays up until a render
  // handles it, and the build then uses the mode in force at that time.
  EXPECT_NE(driver.view().settings().osc1_settings.changed, 0);
  driver.render(out, 32);
  const WaveTable* rebuilt = driver.view().settings().osc1_settings.table;
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, before);                // rebuilt once ...
  EXPECT_TRUE(same_cycles(*rebuilt, ramp));  // ... with mode 0 again
  EXPECT_TRUE(driver.view().rebuild_queue().empty());
  EXPECT_EQ(driver.view().settings().osc1_settings.mode, 0);
  EXPECT_EQ(driver.view().table_store().size(), 2);
}

TEST(MachineTick, RowsOfInactiveTracksAreIgnored) {
  MachineDriver driver;
  driver.start(2);
  driver.note(0, kA440, 128);
  // With two active tracks the valid indexes are 0 and 1, so this is the first row beyond them.
  driver.note(2, kA440, 128);
  driver.tick();
  float out[64];
  driver.render(out, 64);
  EXPECT_TRUE(sounding(driver.view().voice(0)));
  EXPECT_FALSE(sounding(driver.view().voice(2)));
}

TEST(MachineRender, CountZeroLeavesTheBufferButStillDoesControlWork) {
  MachineDriver driver;
  driver.start();
  driver.set(kOsc1Shape, 20000);
  driver.note(0, kA440, 128);
  driver.tick();
  float out[4] = {7, 7, 7, 7};
  const WaveTable* before = driver.view().settings().osc1_settings.table;
  // The note has been triggered, yet without samples there is no sound to report, so the answer is
  // false.
  EXPECT_FALSE(driver.render(out, 0));
  EXPECT_NE(driver.view().settings().osc1_settings.table, before);  // rebuilt
  // The first step is 20000 / 8 = 2500. The next is 17500 / 8 = 2187 with the fraction dropped,
  // which gives 4687 below.
  EXPECT_EQ(driver.view().settings().osc1_settings.shape.current, 2500);
  EXPECT_FALSE(driver.render(out, -5));  // a negative count counts as 0
  EXPECT_EQ(driver.view().settings().osc1_settings.shape.current, 4687);
  EXPECT_EQ(std::count(out, out + 4, 7.0f), 4);
}

TEST(MachineRender, SilentMachineWritesZerosAndAnswersFalse) {
  for (int32_t tracks : {0, 1, 16}) {
    MachineDriver driver;
    driver.start(tracks);
    driver.tick();
    // The fill value shows that a silent machine really overwrites the buffer, even with no active
    // track.
    std::vector<float> out(100, 3.0f);
    EXPECT_FALSE(driver.render(out.data(), 100));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 100) << tracks;
  }
}

TEST(MachineRender, SeventySamplesRenderAsChunksOf32And32And6) {
  // The same machine twice: once through render, once chunk by chunk by hand.
  MachineDriver whole, by_hand;
  for (MachineDriver* d : {&whole, &by_hand}) {
    d->start(2);
    d->set(kFilter1Emph, 30000);
    d->set(kFilter1Envelope, 30000);
    d->note(0, kA440, 128);
    // A delay of 1 is 5512 / 128, about 43 samples, so this voice is silent in the first chunk and
    // starts inside the second.
    d->note(1, 0x45, 100, 1);
    d->tick();
  }
  std::vector<float> a(70);
  EXPECT_TRUE(whole.render(a.data(), 70));
  const MachineTestView m = by_hand.view();
  // Settings, table and voice frequencies are updated once per render, before the first chunk.
  // Doing it per chunk would advance the glides three times and change the sound.
  m.smooth_settings();
  m.rebuild_next();
  for (const int32_t track : {0, 1}) m.voice(track).update_frequencies();
  std::vector<float> b(70);
  float scratch[32];
  for (int32_t p : {0, 32, 64}) {
    const int32_t n = p == 64 ? 6 : 32;
    ASSERT_TRUE(m.voice(0).render_chunk(b.data() + p, n));
    // A voice that answers false has nothing to add, so its scratch buffer is left out of the sum.
    if (m.voice(1).render_chunk(scratch, n)) {
      for (int32_t k = 0; k < n; ++k) b[static_cast<size_t>(p + k)] += scratch[k];
    }
  }
  // Samples must match bit for bit, which needs the same chunk sizes and the same order of adding
  // voices.
  EXPECT_EQ(a, b);
}

TEST(MachineRender, TwoTracksSumToEachAlone) {
  auto render_tracks = [](bool first, bool second) {
    MachineDriver driver;
    driver.start(3);
    if (first) driver.note(1, kA440, 128);
    // A delay of 40 is 40 / 128 of 5512 samples, so this voice begins near sample 1722, well
    // inside the 4000 rendered.
    if (second) driver.note(2, 0x45, 90, 40);
    driver.tick();
    return driver.render_samples(4000);
  };
  const std::vector<float> both = render_tracks(true, true);
  const std::vector<float> one = render_tracks(true, false);
  const std::vector<float> two = render_tracks(false, true);
  size_t mismatches = 0;
  // Exact comparison works because a sample here is a single addition of two voices, with track 0
  // silent.
  for (size_t i = 0; i < both.size(); ++i) mismatches += both[i] != one[i] + two[i];
  EXPECT_EQ(mismatches, 0u);
  EXPECT_NE(std::count(two.begin(), two.end(), 0.0f),
            0);  // track 2 starts late: a silent first voice
}

TEST(MachineRender, VoiceSoundingOnlyInTheLastChunkAnswersTrueWithZerosBefore) {
  MachineDriver driver(44100, 128);
  driver.start();
  driver.note(0, kA440, 128, 90);  // 90 / 128 of a 128-sample tick: sample 90
  driver.tick();
  std::vector<float> out(100, 5.0f);
  // The chunks cover 0 to 31, 32 to 63 and 64 to 99, and the note at 90 falls in the last. The
  // answer must collect all chunks, and the silent ones must still replace the 5.0 fill.
  EXPECT_TRUE(driver.render(out.data(), 100));
  EXPECT_EQ(std::count(out.begin(), out.begin() + 64, 0.0f), 64);
  EXPECT_NE(driver.view().voice(0).amp_env().stage(), Envelope::kRelease);  // started
}

TEST(MachineEndToEnd, DefaultPatchPlaysA440) {
  MachineDriver driver;
  driver.start();
  driver.note(0, kA440, 128);
  driver.tick();
  const std::vector<float> audio = driver.render_samples(44100);
  // The tolerance of 0.05% allows about 0.22 Hz either way.
  EXPECT_NEAR(measured_frequency(audio, 4410, 44100), 440.0, 440.0 * 0.0005);
}

// Each instance keeps its own sample rate: initialising one at 96 kHz leaves another at
// 44.1 kHz playing at its own rate.
TEST(MachineEndToEnd, InstancesAtTwoSampleRatesBothPlayA440) {
  MachineDriver slow(44100), fast(96000);
  // Both machines are prepared before either renders; a scale shared between them would then be
  // the one set last, and the slow machine would play off pitch.
  for (MachineDriver* driver : {&slow, &fast}) {
    driver->start();
    driver->note(0, kA440, 128);
    driver->tick();
  }
  for (auto [driver, rate] : {std::pair{&slow, 44100}, std::pair{&fast, 96000}}) {
    const std::vector<float> audio = driver->render_samples(rate);
    EXPECT_NEAR(measured_frequency(audio, static_cast<size_t>(rate / 10), rate), 440.0,
                440.0 * 0.0005)
        << rate;
  }
}

TEST(MachineEndToEnd, DelayedNoteStartsAtItsExactSample) {
  MachineDriver driver(44100, 1000);
  driver.start();
  driver.note(0, kA440, 128, 64);  // half a tick of 1000 samples
  driver.tick();
  const Envelope& amp = driver.view().voice(0).amp_env();
  // 500 samples in blocks of 96 end with one of 20, so the start of the note coincides with no
  // multiple of the block or chunk size.
  std::vector<float> audio = driver.render_samples(500, 96);
  // A voice waiting for its delayed note rests in the release stage, so the stage alone shows
  // whether the note has begun.
  EXPECT_EQ(amp.stage(), Envelope::kRelease);
  EXPECT_EQ(std::count(audio.begin(), audio.end(), 0.0f), 500);
  float sample = 0.0f;
  EXPECT_TRUE(driver.render(&sample, 1));  // sample 500 is the note's first
  EXPECT_EQ(amp.stage(), Envelope::kAttack);
  EXPECT_GT(amp.value(), 0.0f);
}

TEST(MachineEndToEnd, ShapeSweepChangesTheTableWithinTheFollowingRenders) {
  MachineDriver driver;
  driver.start();
  driver.tick();
  driver.render_samples(256);
  const WaveTable original = *driver.view().settings().osc1_settings.table;
  driver.set(kOsc1Shape, 32767);
  driver.tick();
  // Block and total are equal, so this is exactly one render and one smoothing step.
  driver.render_samples(256, 256);
  const WaveTable& first_step = *driver.view().settings().osc1_settings.table;
  EXPECT_NE(std::memcmp(&original, &first_step, sizeof(WaveTable)), 0);
  // Starts at one because the render above already took the first step of the sweep.
  int calls = 1;
  while (driver.view().settings().osc1_settings.shape.current != 32767 && calls < 100) {
    driver.render_samples(256, 256);
    ++calls;
  }
  EXPECT_EQ(calls, 68);  // a full rise of a shape value takes 68 smoothing steps
}

TEST(MachineEndToEnd, ReleasedNoteFallsSilentAndRenderAnswersFalseAgain) {
  MachineDriver driver;
  driver.start();
  driver.set(kRelease, 10);
  driver.note(0, kA440, 128);
  driver.tick();
  float out[256];
  EXPECT_TRUE(driver.render(out, 256));
  // Note byte 255 ends the playing note, whereas 0 means no entry and would let it go on.
  driver.note(0, 255);
  driver.tick();
  // The limit turns a voice that never falls silent into a failure instead of an endless loop.
  int calls = 0;
  while (driver.render(out, 256) && calls < 1000) ++calls;
  EXPECT_LT(calls, 1000);
  // Once silent, the machine must stay so and keep writing zeros over the earlier sound left in
  // the buffer.
  EXPECT_FALSE(driver.render(out, 256));
  EXPECT_EQ(std::count(out, out + 256, 0.0f), 256);
}

TEST(MachineStop, EndsTheNotesOfActiveTracksOnly) {
  // With three active tracks stop() ends voices 0 to 2 and leaves voice 3 playing. With none
  // active it must leave all four alone.
  for (int32_t tracks : {3, 0}) {
    MachineDriver driver;
    driver.start(4);
    for (int32_t t = 0; t < 4; ++t) driver.note(t, kA440, 128);
    driver.tick();
    driver.render_samples(512);
    driver.base->set_track_count(tracks);
    driver.base->stop();
    // All four tracks are made active again before rendering, so that the released voices can run
    // down and the held ones are seen to last.
    driver.base->set_track_count(4);
    // 400 blocks of 256 samples are about 2.3 seconds at 44100 Hz.
    for (int i = 0; i < 400; ++i) driver.render_samples(256);
    EXPECT_TRUE(sounding(driver.view().voice(3))) << tracks;
    for (int32_t t = 0; t < 3; ++t) {
      EXPECT_EQ(sounding(driver.view().voice(t)), tracks == 0) << t;
    }
  }
}

TEST(MachineRender, EnvelopeTailsAtLowSampleRatesLeaveAsZerosNotSubnormals) {
  // At 1000 Hz a release of byte 0 shrinks the level by a quarter per 0.1 samples, so
  // within one chunk it falls from the silence threshold far into subnormal floats.
  MachineDriver driver(1000, 40);
  driver.start();
  driver.set(kRelease, 0);
  driver.note(0, kA440, 128);
  driver.tick();
  driver.render_samples(256);
  driver.note(0, 255);
  driver.tick();
  // Blocks of 7 samples put many block edges into the tail, and the last block holds a single
  // sample, since 73 * 7 = 511.
  const std::vector<float> tail = driver.render_samples(512, 7);
  size_t subnormal = 0;
  for (float sample : tail) subnormal += std::fpclassify(sample) == FP_SUBNORMAL;
  EXPECT_EQ(subnormal, 0u);
  // Guards the check above, which a tail of nothing but zeros would pass without testing anything.
  EXPECT_NE(std::count(tail.begin(), tail.end(), 0.0f), 512);  // the release did sound
}

}  // namespace
