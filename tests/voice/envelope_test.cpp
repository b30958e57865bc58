// Checks the envelope's stages and its silence test.
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

#include "params/global_block.h"
#include "voice/envelope.h"

namespace {

constexpr double kSampleRate = 44100.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Renders blocks of 32 with a NaN-filled buffer, so that every sample written is visible.
class EnvelopeTest : public ::testing::Test {
 protected:
  // Attack 5 samples, sustain 0.504.
  EnvelopeTest() : settings_(envelope_from_bytes(0, 32, 64, 32, kSampleRate)) {}

  bool render(int32_t count) {
    buf_.fill(kNaN);
    return env_.render_block(buf_.data(), count);
  }

  EnvelopeSettings settings_;
  Envelope env_{settings_};
  std::array<float, 32> buf_{};
};

TEST_F(EnvelopeTest, NewEnvelopeIsFinishedAndWritesZeros) {
  EXPECT_FALSE(render(32));
  for (const float v : buf_) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(env_.value(), 0.0f);
}

// Started from 0, the attack ends after its whole samples at 1 - 4^(-length / N), which
// is 0.79232 for byte 0 at 44100 Hz; the decay goes on in the same block.
TEST_F(EnvelopeTest, AttackEndsAfterItsLengthAndDecayFollowsInTheSameBlock) {
  env_.start();
  EXPECT_TRUE(render(8));
  const double n = 4.41;
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(buf_[static_cast<size_t>(i)], 1.0 - std::pow(4.0, -(i + 1) / n), 2e-6) << i;
  }
  EXPECT_NEAR(buf_[4], 0.79232, 1e-5);
  EXPECT_EQ(env_.stage(), Envelope::kDecay);
  for (int i = 5; i < 8; ++i) {
    const double v = buf_[static_cast<size_t>(i - 1)];
    EXPECT_NEAR(buf_[static_cast<size_t>(i)], v + (settings_.sustain - v) * settings_.decay_coef,
                1e-7);
  }
  EXPECT_TRUE(std::isnan(buf_[8]));
}

struct SplitCase {
  int32_t attack_length;
  int32_t first_block;
  int32_t attack_in_second;  // attack samples the second 32-sample block still runs
};

// An attack ending exactly at a block's end keeps the stage for that block; the next
// block starts with decay.
TEST_F(EnvelopeTest, AttackLeftEqualToTheBlockKeepsTheWholeBlockInAttack) {
  constexpr SplitCase kCases[] = {{32, 32, 0}, {40, 32, 8}, {0, 0, 0}, {7, 7, 0}};
  for (const SplitCase& c : kCases) {
    settings_.attack_length = c.attack_length;
    settings_.attack_coef = 0.01f;
    settings_.decay_coef = 0.5f;
    settings_.sustain = 0.0f;
    Envelope env(settings_);
    env.start();
    std::array<float, 32> buf{};
    float v = 0.0f;
    if (c.first_block > 0) {
      EXPECT_TRUE(env.render_block(buf.data(), c.first_block));
      EXPECT_EQ(env.stage(), Envelope::kAttack) << c.attack_length;
      v = env.value();
    }
    env.render_block(buf.data(), 32);
    for (int32_t i = 0; i < 32; ++i) {
      const bool attack = i < c.attack_in_second;
      const float next = attack ? static_cast<float>(v + (1.0 - v) * 0.01f)
                                : static_cast<float>(v + (0.0 - v) * 0.5f);
      if (v < Envelope::kSilenceThreshold && !attack && i == c.attack_in_second) {
        // Silent at the start of the decay work: finished, zeros from here.
        EXPECT_EQ(buf[static_cast<size_t>(i)], 0.0f) << c.attack_length;
        break;
      }
      EXPECT_EQ(buf[static_cast<size_t>(i)], next) << c.attack_length << " at " << i;
      v = next;
    }
  }
}

TEST_F(EnvelopeTest, ZeroAttackLengthGoesStraightToDecay) {
  settings_.attack_length = 0;
  env_.start();
  EXPECT_FALSE(render(32));  // from 0: a silent envelope finishes at once
  for (const float v : buf_) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(env_.stage(), Envelope::kDecay);

  settings_.attack_length = 5;
  env_.start();
  render(32);
  settings_.attack_length = 0;
  const float reached = env_.value();
  env_.start();
  EXPECT_TRUE(render(1));
  const double sustain = settings_.sustain;
  EXPECT_EQ(buf_[0], static_cast<float>(reached + (sustain - reached) *
                                                      static_cast<double>(settings_.decay_coef)));
}

struct ThresholdCase {
  float value;
  bool release;
  bool goes_on;
};

// The silence test is strict: exactly 5e-6 goes on, the next float below it finishes, in
// decay and in release alike.
TEST_F(EnvelopeTest, SilenceTestIsStrictAtTheThreshold) {
  const float below = std::nextafter(Envelope::kSilenceThreshold, 0.0f);
  const ThresholdCase cases[] = {{Envelope::kSilenceThreshold, false, true},
                                 {below, false, false},
                                 {Envelope::kSilenceThreshold, true, true},
                                 {below, true, false}};
  for (const ThresholdCase& c : cases) {
    // A one-sample attack from 0 lands exactly on its coefficient.
    EnvelopeSettings s;
    s.attack_length = 1;
    s.attack_coef = c.value;
    Envelope env(s);
    env.start();
    std::array<float, 32> buf{};
    env.render_block(buf.data(), 1);
    ASSERT_EQ(env.value(), c.value);
    if (c.release) env.release();
    EXPECT_EQ(env.render_block(buf.data(), 32), c.goes_on) << c.value << " release " << c.release;
    EXPECT_EQ(buf[0], c.goes_on ? c.value : 0.0f);
  }
}

TEST_F(EnvelopeTest, StartDuringReleaseResumesFromThePresentValue) {
  env_.start();
  render(32);
  env_.release();
  render(32);
  const float v = env_.value();
  ASSERT_GT(v, 0.1f);
  env_.start();
  EXPECT_TRUE(render(1));
  EXPECT_EQ(env_.stage(), Envelope::kAttack);
  EXPECT_EQ(buf_[0],
            static_cast<float>(v + (1.0 - v) * static_cast<double>(settings_.attack_coef)));
}

TEST_F(EnvelopeTest, ReleaseDuringAttackFallsFromTheValueReached) {
  env_.start();
  render(3);
  const float v = env_.value();
  env_.release();
  EXPECT_TRUE(render(1));
  EXPECT_EQ(env_.stage(), Envelope::kRelease);
  EXPECT_EQ(buf_[0], static_cast<float>(v - v * static_cast<double>(settings_.release_coef)));
}

struct SustainCase {
  uint8_t byte;
  bool finishes;
  double settles_at;
};

// Sustain 0 decays until the envelope finishes; sustain 128 settles just above 1.
TEST_F(EnvelopeTest, DecayApproachesTheSustainLevel) {
  const SustainCase cases[] = {
      {0, true, 0.0}, {128, false, 128.0 / 127.0}, {64, false, 64.0 / 127.0}};
  for (const SustainCase& c : cases) {
    const EnvelopeSettings s = envelope_from_bytes(0, 0, c.byte, 0, kSampleRate);
    Envelope env(s);
    env.start();
    std::array<float, 32> buf{};
    bool sounding = true;
    for (int block = 0; block < 100; ++block) sounding = env.render_block(buf.data(), 32);
    EXPECT_EQ(sounding, !c.finishes) << int{c.byte};
    if (c.finishes) {
      EXPECT_LT(env.value(), Envelope::kSilenceThreshold);
    } else {
      EXPECT_NEAR(env.value(), c.settles_at, 1e-6) << int{c.byte};
    }
  }
}

}  // namespace
