// The lane kernels' exp and tan_pi against the engine's scalar maths, bit for bit, at every width.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

#include "lane_test_support.h"
#include "maths/maths.h"
#include "maths/tan_pi.h"
#include "voice/lane_kernels.h"
#include "voice/multimode_filter.h"

namespace {

using lane_test::bits;
using lane_test::Random;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ranges the filter coefficients take, far beyond them, and the values that are none;
// then runs of four close values, as the filter lists one voice's sub-blocks, so that
// whole registers share a branch as well as mixing.
std::vector<double> arguments(double lo, double hi, double far) {
  Random rng(17);
  std::vector<double> x = {0.0, -0.0, kInf, -kInf, kNaN, 1e-310, -1e-310, 1e300, -1e300, lo, hi};
  while (x.size() % kLaneGroup != 0 || x.size() < 40000) {
    x.push_back(rng.chance(80) ? rng.uniform(lo, hi) : rng.uniform(-far, far));
  }
  for (int run = 0; run < 5000; ++run) {
    const double start = rng.uniform(lo, hi);
    for (int i = 0; i < kLaneGroup; ++i) x.push_back(start * (1.0 + 0.001 * i));
  }
  return x;
}

class MathsLanesTest : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!simd_level_available(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }

  // The index of the first argument whose lane value differs from the scalar function's,
  // or none. An index, not the argument, since NaN is among the arguments.
  static std::optional<size_t> first_difference(MathsLaneJob kernel, double (*scalar)(double),
                                                const std::vector<double>& x) {
    std::vector<double> out(x.size());
    kernel(x.data(), out.data(), static_cast<int32_t>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      if (bits(out[i]) != bits(scalar(x[i]))) return i;
    }
    return std::nullopt;
  }
};

// exp of every envelope depth (-4 .. 4 times the envelope, up to about 1.008), and far
// beyond it to overflow and underflow; tan_pi of every cutoff (0.0001 .. 0.45), of
// every fraction of a turn below 1/2, and of values outside that, which give nonsense
// but the same nonsense.
TEST_P(MathsLanesTest, ExpAndTanPiGiveTheScalarBits) {
  const LaneKernels& kernels = lane_kernels(GetParam());
  const std::vector<double> exp_x = arguments(-4.1, 4.1, 800.0);
  const auto exp_at = first_difference(kernels.exp, maths::exp, exp_x);
  EXPECT_FALSE(exp_at) << "exp of " << exp_x[exp_at.value_or(0)];
  std::vector<double> tan_x = arguments(1e-4, 0.45, 0.5);
  const std::vector<double> beyond = arguments(0.5, 3.0, 1e6);
  tan_x.insert(tan_x.end(), beyond.begin(), beyond.end());
  const auto tan_at = first_difference(kernels.tan_pi, maths::tan_pi, tan_x);
  EXPECT_FALSE(tan_at) << "tan_pi of " << tan_x[tan_at.value_or(0)];
}

// Rows of envelope depths as the filter lists them, with cutoff bases and ceilings that
// put the cutoffs below the floor, above the ceiling, on either side of the quarter turn
// and between, and depths and bases that are none: each value comes out as exp, then
// bounded_cutoff of the base times it, then tan_pi would give it, in all three arrays.
TEST_P(MathsLanesTest, CoefficientRowsGiveTheFilterBits) {
  constexpr int32_t kRows = 16;
  Random rng(29);
  const double odd[] = {kNaN, kInf, -kInf, 0.0, -0.0, 800.0, -800.0, 1e-310};
  for (int round = 0; round < 2000; ++round) {
    const int32_t rows = 1 + rng.below(kRows);
    std::vector<double> depth(kRows * kLaneGroup);
    std::vector<double> base(kRows);
    std::vector<double> top(kRows);
    std::vector<double> seen(kRows, kNaN);
    std::vector<double> kept(kRows, 0.0);
    for (int32_t r = 0; r < rows; ++r) {
      base[static_cast<size_t>(r)] = rng.chance(40) ? odd[rng.below(8)] : rng.uniform(0.0, 0.2);
      top[static_cast<size_t>(r)] = rng.chance(2) ? 0.45 : rng.uniform(0.0001, 0.45);
      const double start = rng.uniform(-4.1, 4.1);
      for (int32_t s = 0; s < kLaneGroup; ++s) {
        depth[static_cast<size_t>(r * kLaneGroup + s)] =
            rng.chance(40) ? odd[rng.below(8)] : start * (1.0 + 0.01 * s);
      }
      // A filter that last worked out the ceiling, the floor, or one of the row's cutoffs.
      const auto ri = static_cast<size_t>(r);
      const double depth_seen = depth[static_cast<size_t>(r * kLaneGroup + rng.below(kLaneGroup))];
      const double seen_cutoffs[] = {
          top[ri], MultimodeFilter::kMinCutoff,
          MultimodeFilter::bounded_cutoff(base[ri] * maths::exp(depth_seen), top[ri])};
      if (!rng.chance(4)) seen[ri] = seen_cutoffs[rng.below(3)];
      kept[ri] = maths::tan_pi(seen[ri]);
    }
    std::vector<double> factor(depth.size());
    std::vector<double> cutoff(depth.size());
    std::vector<double> g(depth.size());
    lane_kernels(GetParam())
        .coefficients({depth.data(), base.data(), top.data(), seen.data(), kept.data(),
                       factor.data(), cutoff.data(), g.data(), rows, MultimodeFilter::kMinCutoff});
    for (int32_t k = 0; k < rows * kLaneGroup; ++k) {
      const auto at = static_cast<size_t>(k);
      const auto row = static_cast<size_t>(k / kLaneGroup);
      const double want_factor = maths::exp(depth[at]);
      const double want_cutoff = MultimodeFilter::bounded_cutoff(base[row] * want_factor, top[row]);
      ASSERT_EQ(bits(factor[at]), bits(want_factor)) << "exp of " << depth[at];
      if (!std::isnan(want_cutoff)) {
        ASSERT_EQ(bits(cutoff[at]), bits(want_cutoff)) << base[row] << " " << want_factor;
      }
      ASSERT_TRUE(std::isnan(cutoff[at]) == std::isnan(want_cutoff));
      ASSERT_EQ(bits(g[at]), bits(maths::tan_pi(want_cutoff))) << "tan_pi of " << want_cutoff;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, MathsLanesTest, testing::ValuesIn(lane_test::kLevels),
                         lane_test::level_name);

}  // namespace
