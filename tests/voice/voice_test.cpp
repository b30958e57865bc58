// Checks the voice's trigger timing, segment rendering, note ends, silence and velocity.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "params/global_block.h"
#include "params/oscillator_settings.h"
#include "params/settings_bank.h"
#include "test_tables.h"
#include "voice/voice.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kNoteA4 = 0x5A;
constexpr int32_t kNoDelay = 255;
constexpr float kUntouched = -12345.0f;

// A bank with both slots sounding on a saw, slot 2's double oscillator on, and a moving
// filter envelope: every part of the chain does work.
class VoiceTest : public ::testing::Test {
 protected:
  VoiceTest() {
    voice_test::fill_saw(table_, 8192.0);
    for (OscillatorSettings* s : {&bank_.osc1_settings, &bank_.osc2_settings}) {
      s->table = &table_;
      s->mix.current = 0.6;
    }
    bank_.osc2_settings.pitch.current = 0.6;
    bank_.osc2_settings.double_level.current = 0.5;
    bank_.osc2_settings.double_pitch.current = 0.7;
    bank_.filter_settings.cutoff.current = 0.05;
    bank_.filter_settings.emphasis.current = 0.5;
    bank_.filter_settings.env_amount.current = 1.5;
    GlobalBlock()
        .set(kAttack, 20)
        .set(kDecay, 60)
        .set(kSustain, 100)
        .set(kRelease, 40)
        .set(kOsc1Attack, 10)
        .set(kOsc1Decay, 50)
        .set(kOsc1Sustain, 90)
        .set(kOsc1Release, 40)
        .set(kOsc2Attack, 10)
        .set(kOsc2Decay, 50)
        .set(kOsc2Sustain, 90)
        .set(kOsc2Release, 40)
        .set(kFilterAttack, 40)
        .set(kFilterDecay, 70)
        .set(kFilterSustain, 30)
        .set(kFilterRelease, 40)
        .decode_into(bank_, kRate);
  }

  // Output of a run of render calls, each a list of chunk lengths with update_frequencies
  // first; samples of chunks that answered false keep kUntouched.
  struct Run {
    std::vector<float> samples;
    std::vector<bool> answers;
  };

  static Run render(Voice& voice, const std::vector<std::vector<int32_t>>& calls) {
    Run run;
    for (const auto& chunks : calls) {
      voice.update_frequencies();
      for (const int32_t count : chunks) {
        std::vector<float> chunk(static_cast<size_t>(count), kUntouched);
        run.answers.push_back(voice.render_chunk(chunk.data(), count));
        run.samples.insert(run.samples.end(), chunk.begin(), chunk.end());
      }
    }
    return run;
  }

  static std::vector<std::vector<int32_t>> calls_of(int32_t calls, std::vector<int32_t> chunks) {
    return std::vector<std::vector<int32_t>>(static_cast<size_t>(calls), chunks);
  }

  WaveTable table_{};
  SettingsBank bank_;
};

// Delay 64 at 1000 samples per tick: 500 samples. The voice before it is silent and the
// note from it on is exactly a note triggered at once on a fresh voice, rendered with the
// same call and chunk boundaries from there.
TEST_F(VoiceTest, DelayedTriggerStartsAtItsSample) {
  Voice delayed(bank_);
  delayed.schedule_trigger(kNoteA4, 128, 64, 1000, kRate);
  EXPECT_EQ(delayed.countdown(), 500);
  // Calls of 96 samples in chunks of 32: 500 = 5 * 96 + 20, inside the sixth call's first chunk.
  const Run run = render(delayed, calls_of(9, {32, 32, 32}));
  Voice prompt(bank_);
  prompt.schedule_trigger(kNoteA4, 128, kNoDelay, 1000, kRate);
  std::vector<std::vector<int32_t>> tail = {{12, 32, 32}};
  for (int i = 0; i < 3; ++i) tail.push_back({32, 32, 32});
  const Run reference = render(prompt, tail);

  for (size_t c = 0; c < 15; ++c) EXPECT_FALSE(run.answers[c]) << "chunk " << c;
  EXPECT_TRUE(run.answers[15]);
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(run.samples[i], kUntouched) << i;
  for (size_t i = 480; i < 500; ++i) ASSERT_EQ(run.samples[i], 0.0f) << i;  // silent first part
  ASSERT_EQ(run.samples.size() - 500, reference.samples.size());
  for (size_t i = 0; i < reference.samples.size(); ++i) {
    ASSERT_EQ(run.samples[500 + i], reference.samples[i]) << "sample " << 500 + i;
  }
  const auto loud = std::count_if(reference.samples.begin(), reference.samples.end(),
                                  [](float s) { return std::fabs(s) > 100.0f; });
  EXPECT_GT(loud, 100);
}

TEST_F(VoiceTest, TriggerCountsDownAcrossUnevenChunksAndCalls) {
  // 64 * 1000 / 128 = 500 again, now through calls of 100 samples in chunks 32, 32, 32, 4.
  Voice voice(bank_);
  voice.schedule_trigger(kNoteA4, 255, 64, 1000, kRate);
  const Run run = render(voice, calls_of(6, {32, 32, 32, 4}));
  const auto first =
      std::find_if(run.samples.begin(), run.samples.end(), [](float s) { return s != kUntouched; });
  // Sample 500 opens the sixth call, so nothing before it was written.
  EXPECT_EQ(first - run.samples.begin(), 500);
  EXPECT_NE(voice.amp_env().stage(), Envelope::kRelease);
}

TEST_F(VoiceTest, CountdownEqualToTheChunkFiresAtTheNextChunkStart) {
  Voice voice(bank_);
  voice.schedule_trigger(kNoteA4, 255, 32, 128, kRate);  // 32 * 128 / 128 = 32 samples
  Voice prompt(bank_);
  prompt.schedule_trigger(kNoteA4, 255, 0, 128, kRate);
  const Run run = render(voice, {{32}, {32, 32}});
  const Run reference = render(prompt, {{32, 32}});
  EXPECT_FALSE(run.answers[0]);
  EXPECT_TRUE(run.answers[1]);
  EXPECT_EQ(std::vector<float>(run.samples.begin() + 32, run.samples.end()), reference.samples);
}

TEST_F(VoiceTest, NoteEndReleasesEveryEnvelopeAndKeepsTheFrequencies) {
  Voice voice(bank_);
  voice.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  render(voice, calls_of(4, {32}));
  const double main1 = voice.osc1().main_osc().frequency();
  const double main2 = voice.osc2().main_osc().frequency();
  const double double2 = voice.osc2().double_osc().frequency();

  voice.schedule_trigger(255, 255, 0, 1000, kRate);
  const Run run = render(voice, calls_of(1, {32}));
  EXPECT_TRUE(run.answers[0]);  // the release sounds
  for (const Envelope* env :
       {&voice.amp_env(), &voice.osc1_env(), &voice.osc2_env(), &voice.filter_env()}) {
    EXPECT_EQ(env->stage(), Envelope::kRelease);
  }
  EXPECT_NEAR(voice.osc1().base_frequency(), 440.0, 1e-3);
  EXPECT_NEAR(voice.osc2().base_frequency(), 440.0, 1e-3);
  EXPECT_NEAR(voice.filter().key_frequency(), 440.0, 1e-3);
  EXPECT_EQ(voice.osc1().main_osc().frequency(), main1);
  EXPECT_EQ(voice.osc2().main_osc().frequency(), main2);
  EXPECT_EQ(voice.osc2().double_osc().frequency(), double2);
}

TEST_F(VoiceTest, FrequenciesFollowPitchRatiosOfTheBaseNote) {
  Voice voice(bank_);
  bank_.osc2_settings.pitch.current = 0.75;         // ratio sqrt 2
  bank_.osc2_settings.double_pitch.current = 0.25;  // ratio 1 / sqrt 2
  bank_.osc2_settings.double_pitch_lin.current = -7.5;
  voice.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  render(voice, {{32}, {}});  // the note starts in the first call, plays from the second
  const double base = voice.osc2().base_frequency();
  EXPECT_NEAR(base, 440.0, 1e-3);
  EXPECT_NEAR(voice.osc1().main_osc().frequency(), base, 1e-9);
  EXPECT_NEAR(voice.osc2().main_osc().frequency(), base * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(voice.osc2().double_osc().frequency(), base - 7.5, 1e-9);
}

// A silent voice answers false, leaves the buffer alone and moves nothing.
TEST_F(VoiceTest, SilentVoiceAnswersFalseAndLeavesItsBufferUntouched) {
  Voice voice(bank_);
  voice.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  render(voice, calls_of(3, {32}));
  voice.schedule_trigger(255, 255, 0, 1000, kRate);
  Run run =
      render(voice, calls_of(400, {32}));  // the release at byte 40 lasts a few thousand samples
  ASSERT_FALSE(run.answers.back());
  const uint32_t phase = voice.osc1().main_osc().phase();
  const double band = voice.filter().band();
  const float filter_env = voice.filter_env().value();
  run = render(voice, calls_of(10, {32, 7}));
  for (const bool answer : run.answers) EXPECT_FALSE(answer);
  for (const float s : run.samples) ASSERT_EQ(s, kUntouched);
  EXPECT_EQ(voice.osc1().main_osc().phase(), phase);
  EXPECT_EQ(voice.filter().band(), band);
  EXPECT_EQ(voice.filter_env().value(), filter_env);

  Voice fresh(bank_);
  float sentinel[32];
  std::fill(sentinel, sentinel + 32, kUntouched);
  EXPECT_FALSE(fresh.render_chunk(sentinel, 32));
  for (const float s : sentinel) EXPECT_EQ(s, kUntouched);
}

// With no velocity carried, and at 128 or above, the sound is the same to the bit; 64
// halves every sample. The velocity waits for its note start.
TEST_F(VoiceTest, VelocityScalesTheOutputFromItsNoteStart) {
  const struct {
    int32_t velocity;
    float gain;
  } cases[] = {{128, 1.0f}, {200, 1.0f}, {64, 0.5f}, {32, 0.25f}, {0, 0.0f}};
  Voice plain(bank_);
  plain.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  const Run reference = render(plain, calls_of(20, {32}));
  for (const auto& c : cases) {
    Voice voice(bank_);
    voice.schedule_trigger(kNoteA4, c.velocity, 0, 1000, kRate);
    EXPECT_EQ(voice.velocity(), 1.0f);  // scheduled, not yet fired
    const Run run = render(voice, calls_of(20, {32}));
    EXPECT_EQ(voice.velocity(), c.gain);
    for (size_t i = 0; i < run.samples.size(); ++i) {
      ASSERT_EQ(run.samples[i], reference.samples[i] * c.gain) << c.velocity << " at " << i;
    }
  }
}

TEST_F(VoiceTest, NoVelocityKeepsThePreviousOneAndANoteEndDoesNotApplyIt) {
  Voice voice(bank_);
  voice.schedule_trigger(kNoteA4, 64, 0, 1000, kRate);
  render(voice, calls_of(2, {32}));
  voice.schedule_trigger(255, 32, 0, 1000, kRate);  // carries 32 into the next note
  render(voice, calls_of(1, {32}));
  EXPECT_EQ(voice.velocity(), 0.5f);
  voice.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  render(voice, calls_of(1, {32}));
  EXPECT_EQ(voice.velocity(), 0.25f);
}

// Constant tables of slot1 and slot2 under a filter that passes its block (mode 3), with
// no attack and the quickest decay, so that every envelope settles on its sustain.
struct SettledVoice {
  WaveTable table1{};
  WaveTable table2{};
  SettingsBank bank;

  SettledVoice(int16_t slot1, int16_t slot2, double mix1, double mix2, double double_level) {
    voice_test::fill_constant(table1, slot1);
    voice_test::fill_constant(table2, slot2);
    bank.osc1_settings.table = &table1;
    bank.osc2_settings.table = &table2;
    bank.osc1_settings.mix.current = mix1;
    bank.osc2_settings.mix.current = mix2;
    bank.osc2_settings.double_level.current = double_level;
    bank.filter_settings.mode = 3;
    GlobalBlock block;
    for (const int32_t time : {kAttack, kDecay, kOsc1Attack, kOsc1Decay, kOsc2Attack, kOsc2Decay}) {
      block.set(time, 0);
    }
    block.set(kSustain, 90).set(kOsc1Sustain, 64).set(kOsc2Sustain, 100).decode_into(bank, kRate);
  }

  // The last of 40 chunks of a note at the velocity.
  std::array<float, 32> settle(Voice& voice, int32_t velocity) {
    voice.schedule_trigger(kNoteA4, velocity, 0, 1000, kRate);
    std::array<float, 32> out{};
    for (int call = 0; call < 40; ++call) {
      voice.update_frequencies();
      EXPECT_TRUE(voice.render_chunk(out.data(), 32));
    }
    return out;
  }
};

// A settled note is slot 1 through its envelope at its mix, plus slot 2 (main and double
// oscillator) through its envelope at its mix, times the amplitude envelope and the velocity.
TEST(VoiceMix, SettledNoteIsEachSlotThroughItsEnvelopeAtItsMixTimesTheAmplitude) {
  constexpr double kSlot1 = 4000.0, kSlot2 = 3000.0;
  constexpr double kMix1 = 0.6, kMix2 = 0.3, kDouble = 0.5;
  SettledVoice settled(static_cast<int16_t>(kSlot1), static_cast<int16_t>(kSlot2), kMix1, kMix2,
                       kDouble);
  Voice voice(settled.bank);
  const std::array<float, 32> out = settled.settle(voice, 64);
  const double expected =
      (kSlot1 * (64 / 127.0) * kMix1 + kSlot2 * (1.0 + kDouble) * (100 / 127.0) * kMix2) *
      (90 / 127.0) * 0.5;
  for (const float sample : out) EXPECT_NEAR(sample, expected, expected * 1e-5);
}

// Every rounding of the chain, bit for bit, for each way the slots can sound: the double
// oscillator added at its level as a float and rounded once; each slot's product with its
// envelope a float; slot 1 at its mix rounded to float, slot 2's at its mix added to it in
// double and rounded once (to a first slot of 0 when it is muted); then the amplitude
// envelope and the velocity, each product a float. A slot at a mix of 0 or below is out.
// Table values over a spread, since one value may round alike in another order.
TEST(VoiceMix, SettledNoteRoundsAsTheChainDoes) {
  struct Case {
    double mix1;
    double mix2;
    double double_level;
  };
  const Case cases[] = {{0.61, 0.33, 0.37}, {0.61, 0.33, 0.0}, {0.61, 0.0, 0.37},
                        {0.0, 0.33, 0.37},  {-0.2, 0.33, 0.0}, {0.0, -1.0, 0.37}};
  for (const Case& c : cases) {
    for (int k = 0; k < 48; ++k) {
      const auto value1 = static_cast<int16_t>(4001 + 347 * k);
      const auto value2 = static_cast<int16_t>(-2999 - 523 * k);
      SettledVoice settled(value1, value2, c.mix1, c.mix2, c.double_level);
      Voice voice(settled.bank);
      // A velocity whose product is seldom exact, unlike 64's 0.5.
      const std::array<float, 32> out = settled.settle(voice, 100);

      const float env1 = voice.osc1_env().value();
      const float env2 = voice.osc2_env().value();
      const float amp = voice.amp_env().value();
      const float gain = static_cast<float>(c.double_level);
      const float slot1 = value1;
      const float slot2 = c.double_level == 0.0
                              ? value2
                              : static_cast<float>(value2 + static_cast<double>(gain) * value2);
      const float first =
          c.mix1 > 0.0 ? static_cast<float>(static_cast<float>(slot1 * env1) * c.mix1) : 0.0f;
      const float mixed =
          c.mix2 > 0.0 ? static_cast<float>(first + c.mix2 * static_cast<float>(slot2 * env2))
                       : first;
      const float expected = mixed * amp * voice.velocity();
      ASSERT_EQ(out.back(), expected) << "mixes " << c.mix1 << ", " << c.mix2 << ", double "
                                      << c.double_level << ", values " << value1 << ", " << value2;
      for (const float sample : out) ASSERT_EQ(sample, out.back());
    }
  }
}

TEST_F(VoiceTest, SlotTwoAlonePlaysWhenSlotOneIsMuted) {
  bank_.osc1_settings.mix.current = 0.0;
  Voice slot2_only(bank_);
  slot2_only.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  const Run slot2 = render(slot2_only, calls_of(10, {32}));
  EXPECT_EQ(slot2_only.osc1().main_osc().phase(), 0u);  // slot 1 never ran
  EXPECT_GT(std::count_if(slot2.samples.begin(), slot2.samples.end(),
                          [](float s) { return std::fabs(s) > 100.0f; }),
            50);

  bank_.osc2_settings.mix.current = 0.0;
  Voice silent_slots(bank_);
  silent_slots.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
  const Run quiet = render(silent_slots, calls_of(10, {32}));
  for (const bool answer : quiet.answers) EXPECT_TRUE(answer);
  for (const float s : quiet.samples) EXPECT_LT(std::fabs(s), 1.0f);  // filtered silence
}

}  // namespace
