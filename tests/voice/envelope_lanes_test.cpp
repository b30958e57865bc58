// Checks the envelope lanes against the envelope's own block render, bit for bit, at every width.
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lane_test_support.h"
#include "voice/envelope.h"
#include "voice/envelope_lanes.h"
#include "voice/envelope_settings.h"
#include "voice/lane_kernels.h"

namespace {

using lane_test::bits;
using lane_test::Random;

constexpr int32_t kEnvelopes = EnvelopeLanes::kMaxLanes;
constexpr int32_t kKinds = 4;  // amplitude, oscillator 1, oscillator 2, filter

// Bytes as tick decodes them at several sample rates, now and then a field set outright
// to an edge: an attack of no samples, a coefficient of 1, a sustain above 1.
void vary_settings(Random& rng, EnvelopeSettings& s) {
  const double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 200.0};
  uint8_t bytes[4];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng.chance(10) ? 255 : rng.below(129));
  decode_envelope_params(s, bytes, rates[rng.below(5)]);
  if (rng.chance(10)) s.attack_length = rng.below(3);
  if (rng.chance(5)) s.decay_coef = 1.0f;
  if (rng.chance(5)) s.release_coef = 1.0f;
  if (rng.chance(5)) s.sustain = 128.0f / 127.0f;
}

struct Coverage {
  int64_t in_lanes = 0;
  int64_t stage_changes = 0;  // sounding blocks left to the envelope's own render
  int64_t finished = 0;
  int64_t held_still = 0;  // blocks whose last two samples are equal: a value at rest
};

std::string first_difference(EnvelopeLanes& lanes, uint64_t seed, int32_t blocks, Coverage& seen) {
  Random rng(seed);
  std::array<EnvelopeSettings, kKinds> settings{};
  for (EnvelopeSettings& s : settings) vary_settings(rng, s);
  std::vector<std::unique_ptr<Envelope>> reference;
  std::vector<std::unique_ptr<Envelope>> own;
  for (int32_t e = 0; e < kEnvelopes; ++e) {
    reference.push_back(std::make_unique<Envelope>(settings[static_cast<size_t>(e % kKinds)]));
    own.push_back(std::make_unique<Envelope>(settings[static_cast<size_t>(e % kKinds)]));
  }
  std::vector<std::array<float, 32>> want(kEnvelopes);
  std::vector<std::array<float, 32>> got(kEnvelopes);
  std::vector<char> want_answer(kEnvelopes);
  std::vector<char> got_answer(kEnvelopes);

  for (int32_t block = 0; block < blocks; ++block) {
    const int32_t count = 1 + (block * 7) % 32;
    const int32_t active = 1 + block % kEnvelopes;  // envelopes that render this block
    if (rng.chance(5)) vary_settings(rng, settings[static_cast<size_t>(rng.below(kKinds))]);
    for (int32_t e = 0; e < kEnvelopes; ++e) {
      const auto ei = static_cast<size_t>(e);
      const int32_t event = rng.below(100);
      if (event < 4) {
        reference[ei]->start();
        own[ei]->start();
      } else if (event < 7) {
        reference[ei]->release();
        own[ei]->release();
      }
    }

    lanes.begin(count);
    for (int32_t e = 0; e < active; ++e) {
      const auto ei = static_cast<size_t>(e);
      want[ei].fill(-1.0f);
      got[ei].fill(-1.0f);
      want_answer[ei] = reference[ei]->render_block(want[ei].data(), count);
      if (lanes.add(*own[ei], got[ei].data())) {
        got_answer[ei] = true;
        ++seen.in_lanes;
      } else {
        got_answer[ei] = own[ei]->render_block(got[ei].data(), count);
        seen.stage_changes += got_answer[ei] ? 1 : 0;
      }
    }
    lanes.render();

    for (int32_t e = 0; e < active; ++e) {
      const auto ei = static_cast<size_t>(e);
      std::ostringstream where;
      where << "block " << block << " envelope " << e << " of " << active << " count " << count << ": ";
      if (got_answer[ei] != want_answer[ei]) return where.str() + "answers differ";
      for (int32_t i = 0; i < 32; ++i) {
        const auto ii = static_cast<size_t>(i);
        if (bits(got[ei][ii]) != bits(want[ei][ii])) {
          where << "sample " << i << ": " << got[ei][ii] << " against " << want[ei][ii];
          return where.str();
        }
      }
      if (own[ei]->stage() != reference[ei]->stage() || own[ei]->attack_left() != reference[ei]->attack_left() ||
          bits(own[ei]->value()) != bits(reference[ei]->value())) {
        where << "state " << own[ei]->stage() << " " << own[ei]->attack_left() << " " << own[ei]->value()
              << " against " << reference[ei]->stage() << " " << reference[ei]->attack_left() << " "
              << reference[ei]->value();
        return where.str();
      }
      seen.finished += want_answer[ei] ? 0 : 1;
      seen.held_still += count > 1 && want[ei][static_cast<size_t>(count - 1)] == want[ei][static_cast<size_t>(count - 2)];
    }
  }
  return "";
}

class EnvelopeLanesTest : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!simd_level_available(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
};

// Random sessions of 64 envelopes of four kinds, with starts and releases at any time,
// every block length and every number of envelopes: those that hold their stage run in
// the lanes, attacks that end inside the block and finished envelopes run alone, and
// every sample, answer and state matches the envelope's own render to the bit.
TEST_P(EnvelopeLanesTest, EveryLaneMatchesTheEnvelopeBitForBit) {
  EnvelopeLanes lanes(GetParam());
  Coverage seen;
  for (const uint64_t seed : {1u, 2u, 3u}) {
    EXPECT_EQ(first_difference(lanes, seed, 3000, seen), "") << "seed " << seed;
  }
  EXPECT_GT(seen.in_lanes, 100000);
  EXPECT_GT(seen.stage_changes, 1000);
  EXPECT_GT(seen.finished, 1000);
  EXPECT_GT(seen.held_still, 1000);
}

// A step that leaves the value equal keeps its bits: -0 stays -0 where the step itself
// gives +0, as the envelope's own render keeps the value it has once it stops moving.
TEST_P(EnvelopeLanesTest, ValueAtRestKeepsItsBits) {
  const float smallest = -std::numeric_limits<float>::denorm_min();
  float value[kLaneGroup] = {smallest, 0.5f, 0.0f, 1.0f};
  const double target[kLaneGroup] = {0.0, 0.5, 0.0, 1.0};
  const double coef[kLaneGroup] = {0.5, 0.25, 0.5, 0.0};
  float out[kLaneGroup][32];
  float* blocks[kLaneGroup] = {out[0], out[1], out[2], out[3]};
  lane_kernels(GetParam()).envelope({value, target, coef, blocks, kLaneGroup, 4});
  // Half the smallest subnormal rounds to -0; from -0 the step gives +0, which is equal.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bits(out[0][i]), bits(-0.0f)) << i;
  EXPECT_EQ(bits(value[0]), bits(-0.0f));
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out[1][i], 0.5f);
    EXPECT_EQ(bits(out[2][i]), bits(0.0f));
    EXPECT_EQ(out[3][i], 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EnvelopeLanesTest, testing::ValuesIn(lane_test::kLevels), lane_test::level_name);

}  // namespace
