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

#include "envelope_bytes.h"
#include "lane_test_support.h"
#include "params/envelope_settings.h"
#include "voice/envelope.h"
#include "voice/envelope_lanes.h"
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
  voice_test::apply_envelope_bytes(s, bytes, rates[rng.below(5)]);
  if (rng.chance(10)) s.attack_length = rng.below(3);
  if (rng.chance(5)) s.decay_coef = 1.0f;
  if (rng.chance(5)) s.release_coef = 1.0f;
  if (rng.chance(5)) s.sustain = 128.0f / 127.0f;
  // Fields no parameter byte gives, which must keep their envelopes out of the lanes.
  if (rng.chance(2)) s.sustain = -0.25f;
  if (rng.chance(2)) s.release_coef = 1.5f;
  if (rng.chance(1)) s.decay_coef = std::numeric_limits<float>::quiet_NaN();
}

struct Coverage {
  int64_t in_lanes = 0;
  int64_t stage_changes = 0;  // sounding blocks left to the envelope's own render
  int64_t finished = 0;
  int64_t held_still = 0;  // blocks whose last two samples are equal: a value at rest
  int64_t kept_rest = 0;   // blocks at rest that kept the block a block before filled
  int64_t sparse_left = 0;  // sparse blocks whose unread samples the lanes left alone
};

// Runs of eight envelopes whose blocks are read only every kEnvelopeSparseStep-th sample,
// as a filter reads its envelope, between runs of envelopes read throughout: the lanes
// see whole groups of each and groups that mix them.
bool read_sparsely(int32_t e) { return e / 8 % 2 == 1; }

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
  // Whose block add left holding the value at rest, kept as a voice keeps it: a start,
  // a release or a render alone ends it.
  std::vector<char> resting(kEnvelopes);
  std::vector<char> kept(kEnvelopes);
  std::vector<char> lane_run(kEnvelopes);  // whose block the kernel wrote

  for (int32_t block = 0; block < blocks; ++block) {
    const int32_t count = 1 + (block * 7) % 32;
    const int32_t active = 1 + block % kEnvelopes;  // envelopes that render this block
    if (rng.chance(5)) {
      vary_settings(rng, settings[static_cast<size_t>(rng.below(kKinds))]);
      std::fill(resting.begin(), resting.end(), false);
    }
    for (int32_t e = 0; e < kEnvelopes; ++e) {
      const auto ei = static_cast<size_t>(e);
      const int32_t event = rng.below(100);
      if (event < 4) {
        reference[ei]->start();
        own[ei]->start();
        resting[ei] = false;
      } else if (event < 7) {
        reference[ei]->release();
        own[ei]->release();
        resting[ei] = false;
      }
    }

    lanes.begin(count);
    for (int32_t e = 0; e < active; ++e) {
      const auto ei = static_cast<size_t>(e);
      want[ei].fill(-1.0f);
      // A block left at rest keeps what it holds: the lanes rely on it.
      kept[ei] = resting[ei];
      if (!kept[ei]) got[ei].fill(-1.0f);
      want_answer[ei] = reference[ei]->render_block(want[ei].data(), count);
      EnvelopeLanes::Taken taken = EnvelopeLanes::Taken::kResting;
      if (kept[ei] && lanes.keep_resting(*own[ei])) {
        ++seen.kept_rest;
      } else {
        taken = lanes.add(
            *own[ei], got[ei].data(),
            read_sparsely(e) ? EnvelopeLanes::Reads::kSparse : EnvelopeLanes::Reads::kEverySample);
      }
      resting[ei] = taken == EnvelopeLanes::Taken::kResting;
      lane_run[ei] = taken == EnvelopeLanes::Taken::kLanes;
      if (taken != EnvelopeLanes::Taken::kNo) {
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
      where << "block " << block << " envelope " << e << " of " << active << " count " << count
            << ": ";
      if (got_answer[ei] != want_answer[ei]) return where.str() + "answers differ";
      // Past the block, a block at rest holds the value throughout, and one that was kept
      // what it held.
      if (resting[ei]) {
        for (size_t i = static_cast<size_t>(count); i < 32; ++i) {
          if (bits(got[ei][i]) != bits(own[ei]->value())) return where.str() + "rest not filled";
        }
      }
      for (int32_t i = 0; i < (kept[ei] || resting[ei] ? count : 32); ++i) {
        const auto ii = static_cast<size_t>(i);
        if (lane_run[ei] && read_sparsely(e) && i % kEnvelopeSparseStep != 0) {
          seen.sparse_left += got[ei][ii] == -1.0f ? 1 : 0;
          continue;
        }
        if (bits(got[ei][ii]) != bits(want[ei][ii])) {
          where << "sample " << i << ": " << got[ei][ii] << " against " << want[ei][ii];
          return where.str();
        }
      }
      if (own[ei]->stage() != reference[ei]->stage() ||
          own[ei]->attack_left() != reference[ei]->attack_left() ||
          bits(own[ei]->value()) != bits(reference[ei]->value())) {
        where << "state " << own[ei]->stage() << " " << own[ei]->attack_left() << " "
              << own[ei]->value() << " against " << reference[ei]->stage() << " "
              << reference[ei]->attack_left() << " " << reference[ei]->value();
        return where.str();
      }
      seen.finished += want_answer[ei] ? 0 : 1;
      seen.held_still += count > 1 && want[ei][static_cast<size_t>(count - 1)] ==
                                          want[ei][static_cast<size_t>(count - 2)];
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
  EXPECT_GT(seen.kept_rest, 1000);
  EXPECT_GT(seen.sparse_left, 10000);
}

// The lanes take only envelopes whose every step stays at +0 or above, between value and
// target; any other settings (set outright, as no parameter byte can) keep the envelope's
// own render, which holds a value at rest with its bits, -0 included.
TEST_P(EnvelopeLanesTest, SettingsOutsideTheLanesRangeKeepTheirOwnRender) {
  const float kNaNf = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sustain;
    float decay_coef;
    bool in_lanes;
  };
  const Case cases[] = {{0.5f, 0.25f, true},   {0.25f, 1.0f, true}, {-0.0f, 0.5f, true},
                        {-0.5f, 0.25f, false}, {0.5f, 1.5f, false}, {0.5f, -0.25f, false},
                        {kNaNf, 0.25f, false}, {0.5f, kNaNf, false}};
  for (const Case& c : cases) {
    EnvelopeSettings s;
    s.attack_length = 2;
    s.attack_coef = 0.5f;
    s.sustain = c.sustain;
    s.decay_coef = c.decay_coef;
    Envelope env(s);
    Envelope twin(s);
    env.start();
    twin.start();
    std::array<float, 32> block{};
    std::array<float, 32> want{};
    env.render_block(block.data(), 3);  // the attack to 0.75, then one decay step
    twin.render_block(want.data(), 3);
    EnvelopeLanes lanes(GetParam());
    lanes.begin(32);
    const bool taken = lanes.add(env, block.data()) != EnvelopeLanes::Taken::kNo;
    EXPECT_EQ(taken, c.in_lanes) << c.sustain << " " << c.decay_coef;
    if (!taken) env.render_block(block.data(), 32);
    lanes.render();
    twin.render_block(want.data(), 32);
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(bits(block[i]), bits(want[i])) << c.sustain << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EnvelopeLanesTest, testing::ValuesIn(lane_test::kLevels),
                         lane_test::level_name);

}  // namespace
