// Checks the filter lanes against the voice's own filter, bit for bit, at every width.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lane_test_support.h"
#include "mutant_lane_kernels.h"
#include "voice/filter_lane_kernel.h"
#include "voice/filter_lanes.h"
#include "voice/multimode_filter.h"
#include "voice/wide_lanes.h"

namespace {

using lane_test::bits;
using lane_test::Random;

constexpr int32_t kVoices = FilterLanes::kMaxLanes;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One chunk's input for one voice: the signals that reach a filter, and those that must
// not break it.
void fill_signal(Random& rng, float* block, int32_t count) {
  const int32_t kind = rng.below(9);
  const double amplitude = rng.uniform(0.0, 40000.0);
  const double step = rng.uniform(0.0, 0.5);
  const double phase = rng.uniform(0.0, 6.0);
  for (int32_t i = 0; i < count; ++i) {
    float x = 0.0f;  // kind 0: silence
    switch (kind) {
      case 1: x = static_cast<float>(rng.uniform(-32768.0, 32768.0)); break;
      case 2: x = static_cast<float>(amplitude * std::sin(phase + step * i)); break;
      case 3: {
        const float huge[] = {1e30f, -3e38f, std::numeric_limits<float>::max(), kInf, -kInf, 1e12f};
        x = rng.chance(30) ? huge[rng.below(6)]
                           : static_cast<float>(rng.uniform(-32768.0, 32768.0));
        break;
      }
      case 4: x = rng.chance(10) ? kNaN : static_cast<float>(rng.uniform(-32768.0, 32768.0)); break;
      case 5: x = static_cast<float>(rng.uniform(-1e-40, 1e-40)); break;  // subnormal floats
      case 6: x = i == 0 ? 32767.0f : 0.0f; break;                        // a kick to ring on
      case 7: x = static_cast<float>(amplitude); break;
      default: break;
    }
    block[i] = x;
  }
}

// Settings as the machine's smoothing leaves them, and their extremes: self-oscillation,
// cutoffs under the floor and over every ceiling, every mode and values that are none.
void vary_settings(Random& rng, FilterSettings& s) {
  const double cutoffs[] = {0.5, rng.uniform(0.0, 0.5), 1e-7, 30.0 / 44100.0,
                            rng.uniform(0.0, 0.02)};
  const double emphases[] = {1.414, -0.045, rng.uniform(-0.045, 1.414), 0.0, 0.125};
  const int32_t modes[] = {0, 1, 2, 0, 1, 2, 3, -1};
  s.cutoff.current = cutoffs[rng.below(5)];
  s.emphasis.current = emphases[rng.below(5)];
  s.env_amount.current = rng.chance(20) ? 0.0 : rng.uniform(-4.0, 4.0);
  s.key_track.current = rng.chance(20) ? 0.0 : rng.uniform(-2.0, 2.0);
  s.mode = modes[rng.below(8)];
}

// A voice seen twice: its filter as today's per-voice path runs it, and its filter as
// it runs in the lanes in some chunks and alone in others.
struct Pair {
  explicit Pair(const FilterSettings& s) : reference(s), own(s) {}
  MultimodeFilter reference;
  MultimodeFilter own;
};

// Where lanes and reference first part, or "" when every sample and state agreed.
struct Coverage {
  int64_t clamped = 0;  // states left on +-10
  int64_t guarded = 0;  // states left on the denormal guard
  int64_t nan_out = 0;  // NaN samples out
  int64_t voice_samples = 0;
};

std::string first_difference(FilterLanes& lanes, uint64_t seed, int32_t chunks, Coverage& seen) {
  Random rng(seed);
  FilterSettings settings;
  std::vector<Pair> voices;
  voices.reserve(kVoices);
  for (int32_t v = 0; v < kVoices; ++v) voices.emplace_back(settings);
  const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0};
  auto start_note = [&](Pair& p) {
    const double frequency = 8.1758 * std::pow(2.0, rng.below(156) / 12.0);
    const double rate = rates[rng.below(4)];
    p.reference.start_note(frequency, rate);
    p.own.start_note(frequency, rate);
  };
  for (Pair& p : voices) start_note(p);
  vary_settings(rng, settings);

  std::array<int32_t, kVoices> order{};
  for (int32_t v = 0; v < kVoices; ++v) order[static_cast<size_t>(v)] = v;
  std::array<std::array<float, 32>, kVoices> input{};
  std::array<std::array<float, 32>, kVoices> want{};
  std::array<std::array<float, FilterLanes::kSubBlocks>, kVoices> env{};

  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    // Every chunk length and lane count comes round; the rest is chance.
    const int32_t count = 1 + (chunk * 7) % 32;
    const int32_t previous_count = chunk == 0 ? 1 : 1 + ((chunk - 1) * 7) % 32;
    const int32_t in_lanes = 1 + chunk % kVoices;
    if (rng.chance(15)) vary_settings(rng, settings);
    for (int32_t v = kVoices - 1; v > 0; --v)
      std::swap(order[static_cast<size_t>(v)], order[static_cast<size_t>(rng.below(v + 1))]);

    for (int32_t v = 0; v < kVoices; ++v) {
      const auto vi = static_cast<size_t>(v);
      if (rng.chance(3)) start_note(voices[vi]);
      fill_signal(rng, input[vi].data(), count);
      // The envelope at the last sub-block the chunk before ran, which the filter's
      // memory holds.
      const float held = env[vi][static_cast<size_t>((previous_count - 1) / 8)];
      for (float& e : env[vi]) {
        const float extremes[] = {0.0f, 1.0f, -1.0f, 1e-30f, 1.00787f};
        e = rng.chance(20) ? extremes[rng.below(5)] : static_cast<float>(rng.uniform(0.0, 1.0));
      }
      if (rng.chance(30)) {
        env[vi].fill(env[vi][0]);  // a cutoff that stands still
      } else if (rng.chance(30)) {
        // One that stood still from the chunk before: for the whole chunk, or for its
        // first sub-blocks before it moves on.
        std::fill(env[vi].begin(), env[vi].begin() + 1 + rng.below(FilterLanes::kSubBlocks), held);
      }
      want[vi] = input[vi];
      for (int32_t k = 0, sub = 0; k < count; k += 8, ++sub) {
        voices[vi].reference.process_block(want[vi].data() + k, std::min(8, count - k),
                                           env[vi][static_cast<size_t>(sub)]);
      }
    }

    // The coefficients come from each voice's own filter, or are worked out in the lanes
    // from the filters' cutoffs and memories, every other chunk.
    const bool worked_out_in_lanes = chunk % 2 == 1;
    lanes.set_lane_count(in_lanes);
    for (int32_t k = 0; k < in_lanes; ++k) {
      const auto vi = static_cast<size_t>(order[static_cast<size_t>(k)]);
      lanes.load(k, voices[vi].own.state());
      lanes.put(k, input[vi].data(), count);
      if (worked_out_in_lanes) {
        std::array<float, 32> env_block{};
        for (int32_t sub = 0; sub < FilterLanes::kSubBlocks; ++sub) {
          env_block[static_cast<size_t>(8 * sub)] = env[vi][static_cast<size_t>(sub)];
        }
        lanes.load_cutoff(k, voices[vi].own, env_block.data());
      } else {
        for (int32_t sub = 0; sub * 8 < count; ++sub) {
          lanes.set_coefficient(sub, k,
                                voices[vi].own.coefficient(env[vi][static_cast<size_t>(sub)]));
        }
      }
    }
    if (worked_out_in_lanes) lanes.work_out_coefficients(count);
    lanes.process(count, settings.emphasis.current, settings.mode);

    for (int32_t k = 0; k < kVoices; ++k) {
      const auto vi = static_cast<size_t>(order[static_cast<size_t>(k)]);
      Pair& p = voices[vi];
      std::array<float, 32> got = input[vi];
      if (k < in_lanes) {
        lanes.take(k, got.data(), count);
        p.own.set_state(lanes.state(k));
        if (worked_out_in_lanes) p.own.set_coefficient_memory(lanes.coefficient_memory(k));
      } else {
        for (int32_t i = 0, sub = 0; i < count; i += 8, ++sub) {
          p.own.process_block(got.data() + i, std::min(8, count - i),
                              env[vi][static_cast<size_t>(sub)]);
        }
      }
      for (int32_t i = 0; i < count; ++i) {
        const auto ii = static_cast<size_t>(i);
        if (bits(got[ii]) != bits(want[vi][ii])) {
          std::ostringstream where;
          where << "chunk " << chunk << " voice " << vi << " lane " << k << " of " << in_lanes
                << " sample " << i << " of " << count << ": " << got[ii] << " against "
                << want[vi][ii];
          return where.str();
        }
        seen.nan_out += std::isnan(want[vi][ii]) ? 1 : 0;
      }
      const MultimodeFilter::CoefficientMemory ma = p.own.coefficient_memory();
      const MultimodeFilter::CoefficientMemory mb = p.reference.coefficient_memory();
      if (bits(ma.depth_seen) != bits(mb.depth_seen) ||
          bits(ma.env_factor) != bits(mb.env_factor) ||
          bits(ma.cutoff_seen) != bits(mb.cutoff_seen) || bits(ma.g) != bits(mb.g)) {
        std::ostringstream where;
        where << "chunk " << chunk << " voice " << vi << " lane " << k
              << ": coefficient memories differ";
        return where.str();
      }
      const MultimodeFilter::State a = p.own.state();
      const MultimodeFilter::State b = p.reference.state();
      if (bits(a.prev_input) != bits(b.prev_input) || bits(a.band) != bits(b.band) ||
          bits(a.low) != bits(b.low)) {
        std::ostringstream where;
        where << "chunk " << chunk << " voice " << vi << " lane " << k << ": states "
              << a.prev_input << " " << a.band << " " << a.low << " against " << b.prev_input << " "
              << b.band << " " << b.low;
        return where.str();
      }
      for (const double s : {b.band, b.low}) {
        seen.clamped += std::fabs(s) == MultimodeFilter::kStateBound ? 1 : 0;
        seen.guarded += s == MultimodeFilter::kDenormalGuard ? 1 : 0;
      }
      seen.voice_samples += count;
    }
  }
  return "";
}

class FilterLanesTest : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!simd_level_available(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
};

// Random sessions of 16 voices with every lane count and chunk length, self-oscillation,
// clamps, NaN, huge and subnormal inputs and silence; voices move between the lanes and
// their own filter from chunk to chunk, their coefficients from the filters or worked out
// in the lanes. Every sample, state and coefficient memory matches to the bit.
TEST_P(FilterLanesTest, EveryLaneMatchesTheVoiceFilterBitForBit) {
  FilterLanes lanes(GetParam());
  Coverage seen;
  for (const uint64_t seed : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(first_difference(lanes, seed, 1500, seen), "") << "seed " << seed;
  }
  // The sessions reached what they are meant to reach.
  EXPECT_GT(seen.clamped, 100);
  EXPECT_GT(seen.guarded, 100);
  EXPECT_GT(seen.nan_out, 100);
  EXPECT_GT(seen.voice_samples, 1000000);
}

// Spare lanes up to the group of four filter zeros: whatever a lane left behind when the
// lane count falls, the remaining lanes are untouched by it and nothing turns NaN.
TEST_P(FilterLanesTest, SpareLanesRunOnZerosAndLeaveTheOthersAlone) {
  FilterLanes lanes(GetParam());
  lanes.set_lane_count(8);
  for (int32_t k = 0; k < 8; ++k) {
    const float nan_block[32] = {kNaN, kNaN, kNaN};
    lanes.put(k, nan_block, 32);
    for (int32_t sub = 0; sub < 4; ++sub) lanes.set_coefficient(sub, k, 0.3);
  }
  lanes.process(32, 0.5, 0);
  lanes.set_lane_count(5);
  EXPECT_EQ(lanes.stride(), 8);
  FilterSettings settings;
  settings.emphasis.current = 0.5;
  MultimodeFilter reference(settings);
  reference.start_note(440.0, 44100.0);
  reference.set_state(lanes.state(0));
  float block[32];
  float want[32];
  for (int32_t i = 0; i < 32; ++i) block[i] = want[i] = static_cast<float>(1000 * (i % 5));
  lanes.put(0, block, 32);
  const double g = reference.coefficient(0.0f);
  for (int32_t sub = 0; sub < 4; ++sub) lanes.set_coefficient(sub, 0, g);
  lanes.process(32, 0.5, 0);
  for (int32_t k = 0; k < 32; k += 8) reference.process_block(want + k, 8, 0.0f);
  lanes.take(0, block, 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(bits(block[i]), bits(want[i])) << i;
  for (int32_t k = 5; k < 8; ++k) {
    EXPECT_FALSE(std::isnan(lanes.state(k).band)) << k;
    for (int32_t i = 0; i < 32; ++i) EXPECT_FALSE(std::isnan(lanes.samples()[i * 8 + k])) << k;
  }
}

// Loud low-pass states well within the runaway bound in every lane, so many that together
// they fail the lanes' one test for all of them, and one lane far past it: only that lane
// goes back on its clamp at once, the others run on to the sub-block's end as each voice's
// own filter would.
TEST_P(FilterLanesTest, OnlyTheLaneThatRunsAwayIsClampedAtOnce) {
  FilterSettings settings;
  settings.cutoff.current = MultimodeFilter::kMinCutoff;
  settings.emphasis.current = 0.5;
  settings.env_amount.current = 0.0;
  settings.key_track.current = 0.0;
  FilterLanes lanes(GetParam());
  lanes.set_lane_count(kVoices);
  std::vector<MultimodeFilter> reference(kVoices, MultimodeFilter(settings));
  for (int32_t k = 0; k < kVoices; ++k) {
    MultimodeFilter& filter = reference[static_cast<size_t>(k)];
    const double low = 250.0 + 10.0 * k;
    filter.set_state({0.0, k == 3 ? 1e6 : 0.01, k % 2 == 0 ? low : -low});
    lanes.load(k, filter.state());
    const double g = filter.coefficient(0.0f);
    for (int32_t sub = 0; sub < FilterLanes::kSubBlocks; ++sub) lanes.set_coefficient(sub, k, g);
  }
  const float silence[32] = {};
  for (int32_t k = 0; k < kVoices; ++k) lanes.put(k, silence, 32);
  lanes.process(32, settings.emphasis.current, 0);
  for (int32_t k = 0; k < kVoices; ++k) {
    MultimodeFilter& filter = reference[static_cast<size_t>(k)];
    float want[32] = {};
    float got[32];
    for (int32_t i = 0; i < 32; i += 8) filter.process_block(want + i, 8, 0.0f);
    lanes.take(k, got, 32);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(bits(got[i]), bits(want[i])) << k << " " << i;
    EXPECT_EQ(bits(lanes.state(k).band), bits(filter.state().band)) << k;
    EXPECT_EQ(bits(lanes.state(k).low), bits(filter.state().low)) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, FilterLanesTest, testing::ValuesIn(lane_test::kLevels),
                         lane_test::level_name);

template <class... Passes>
void pipelined_filter(const FilterLaneJob& job) {
  filter_lane_kernel::run<lane_test::Exact, filter_lane_kernel::PlainInterleave, Passes...>(job);
}

// However a pass cuts the steps into stages and however wide its groups, every lane
// matches the voice's filter, through a chunk's first samples, where the later groups
// have not started, and its last, where the earlier ones have finished; so do passes of
// fewer lanes after it, for the lanes it leaves.
TEST(FilterLanesPipeline, EveryCutOfTheStepsMatchesTheVoiceFilterBitForBit) {
  using filter_lane_kernel::Pipeline;
  using One = WideLanes<lane_test::Exact, 1>;
  using Two = WideLanes<lane_test::Exact, 2>;
  const LaneKernels& plain = scalar_lane_kernels();
  using Sixteen = Pipeline<Two, 0, 1, 2, 3, 4, 5, 6, 7, 8>;
  for (const auto filter :
       {&pipelined_filter<Pipeline<One, 0, 1, 2, 3, 4, 5, 6, 7, 8>>,
        &pipelined_filter<Pipeline<One, 0, 4, 5, 6, 8>>, &pipelined_filter<Pipeline<Two, 0, 3, 8>>,
        &pipelined_filter<Sixteen, Pipeline<One, 0, 2, 4, 6, 8>, Pipeline<One, 0, 5, 8>>}) {
    const LaneKernels kernels{filter,       plain.envelope,   plain.exp,
                              plain.tan_pi, plain.oscillator, plain.coefficients};
    FilterLanes lanes(kernels);
    Coverage seen;
    EXPECT_EQ(first_difference(lanes, 5, 1500, seen), "");
  }
}

TEST(FilterLanesMutant, ReciprocalInPlaceOfTheDivisionIsCaught) {
  const LaneKernels& plain = scalar_lane_kernels();
  const LaneKernels mutant{&lane_test::reciprocal_filter,
                           nullptr,
                           plain.exp,
                           plain.tan_pi,
                           plain.oscillator,
                           plain.coefficients};
  FilterLanes lanes(mutant);
  Coverage seen;
  EXPECT_NE(first_difference(lanes, 1, 1500, seen), "");
}

// Coefficient kernels each with one fault: cutoffs under the floor left as they are, and
// the tangent of a cutoff rounded to float first, which differs in the last bits.
TEST(FilterLanesMutant, WrongCoefficientKernelsAreCaught) {
  const LaneKernels& plain = scalar_lane_kernels();
  for (const auto kernel : {&lane_test::floorless_coefficients, &lane_test::float_coefficients}) {
    const LaneKernels mutant{plain.filter, plain.envelope,   plain.exp,
                             plain.tan_pi, plain.oscillator, kernel};
    FilterLanes lanes(mutant);
    Coverage seen;
    EXPECT_NE(first_difference(lanes, 1, 1500, seen), "");
  }
}

}  // namespace
