// Speed of the engine's exp, exp2, pow, sin, cos and tan beside the C library's, in ns per call.
//
// Each pair runs over the same 1024 inputs from the range the engine uses. "ours" calls
// the compiled double functions as the engine does; "inline" instantiates the template
// in the loop, which is how a lane version of it is used. "lanes" runs the voice's lane
// kernels of each level over the 64 values of a chunk's filter coefficients, and
// "coefficients/lanes" the three steps from envelope depth to coefficient in one pass.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "maths/exponential.h"
#include "maths/maths.h"
#include "maths/simd_level.h"
#include "maths/tan_pi.h"
#include "maths/trigonometric.h"
#include "voice/lane_kernels.h"

namespace {

constexpr int kInputs = 1024;

std::vector<double> uniform_inputs(double lo, double hi, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(lo, hi);
  std::vector<double> values(kInputs);
  for (double& v : values) v = uniform(random);
  return values;
}

// Other work on the machine only ever adds time, so the fastest repetition is the
// steadiest figure.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

template <typename F>
void unary(benchmark::State& state, F f, double lo, double hi) {
  const std::vector<double> x = uniform_inputs(lo, hi, 1);
  for (auto _ : state) {
    double sum = 0.0;
    for (const double v : x) sum += f(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

// Key tracking: note frequency over 440 Hz to a power of -2..2.
template <typename F>
void binary(benchmark::State& state, F f) {
  const std::vector<double> x = uniform_inputs(0.0186, 17.96, 2);
  const std::vector<double> y = uniform_inputs(-2.0, 2.0, 3);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kInputs; ++i) sum += f(x[i], y[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

template <typename F>
void add_unary(const char* name, F f, double lo, double hi) {
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
    unary(state, f, lo, hi);
  })->ComputeStatistics("min", fastest);
}

template <typename F>
void add_binary(const char* name, F f) {
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
    binary(state, f);
  })->ComputeStatistics("min", fastest);
}

// 16 voices' four sub-blocks in a row each, as the filter lists them: each voice at
// its own point of the range, its sub-blocks a little apart.
std::vector<double> chunk_inputs(double lo, double hi, bool logarithmic) {
  constexpr int kVoices = 16;
  constexpr int kSubBlocks = 4;
  std::vector<double> values;
  for (int v = 0; v < kVoices; ++v) {
    const double at = (v + 0.5) / kVoices;
    const double start = logarithmic ? lo * std::pow(hi / lo, at) : lo + (hi - lo) * at;
    for (int s = 0; s < kSubBlocks; ++s) values.push_back(start * (1.0 + 0.002 * s));
  }
  return values;
}

void lanes(benchmark::State& state, MathsLaneJob LaneKernels::*job, const std::vector<double>& x) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  const MathsLaneJob kernel = lane_kernels(level).*job;
  std::vector<double> out(x.size());
  for (auto _ : state) {
    kernel(x.data(), out.data(), static_cast<int32_t>(x.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

void add_lanes(const char* name, MathsLaneJob LaneKernels::*job, std::vector<double> x) {
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) { lanes(state, job, x); })
      ->ArgName("level")
      ->DenseRange(0, 2)
      ->ComputeStatistics("min", fastest);
}

// The depths of 16 voices' four sub-blocks each through exponential, cutoff and tangent.
void coefficient_lanes(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  constexpr int kVoices = 16;
  const std::vector<double> depth = chunk_inputs(-3.9, 3.9, false);
  std::vector<double> base(kVoices);
  const std::vector<double> top(kVoices, 0.43);
  // No cutoff seen before: every tangent is worked out.
  const std::vector<double> seen(kVoices, std::nan(""));
  const std::vector<double> kept(kVoices, 0.0);
  for (int v = 0; v < kVoices; ++v) base[static_cast<size_t>(v)] = 0.0005 * (v + 1);
  std::vector<double> factor(depth.size());
  std::vector<double> cutoff(depth.size());
  std::vector<double> g(depth.size());
  const CoefficientLaneJob job{depth.data(),  base.data(),   top.data(), seen.data(), kept.data(),
                               factor.data(), cutoff.data(), g.data(),   kVoices,     0.0001};
  const auto kernel = lane_kernels(level).coefficients;
  for (auto _ : state) {
    kernel(job);
    benchmark::DoNotOptimize(g.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depth.size()));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr double kPi = 3.141592653589793;
  // The filter's envelope depth, the pitch curve, the table builder's turns, the pre-warp.
  add_unary(
      "exp/libm", [](double v) { return std::exp(v); }, -4.04, 4.04);
  add_unary(
      "exp/ours", [](double v) { return maths::exp(v); }, -4.04, 4.04);
  add_unary(
      "exp/inline", [](double v) { return maths::generic::exp(v); }, -4.04, 4.04);
  add_unary(
      "exp2/libm", [](double v) { return std::exp2(v); }, -1.0, 1.0);
  add_unary(
      "exp2/ours", [](double v) { return maths::exp2(v); }, -1.0, 1.0);
  add_unary(
      "exp2/inline", [](double v) { return maths::generic::exp2(v); }, -1.0, 1.0);
  add_unary(
      "sin/libm", [](double v) { return std::sin(v); }, 0.0, 1.3 * kPi);
  add_unary(
      "sin/ours", [](double v) { return maths::sin(v); }, 0.0, 1.3 * kPi);
  add_unary(
      "sin/inline", [](double v) { return maths::generic::sin(v); }, 0.0, 1.3 * kPi);
  add_unary(
      "cos/libm", [](double v) { return std::cos(v); }, -kPi, kPi);
  add_unary(
      "cos/ours", [](double v) { return maths::cos(v); }, -kPi, kPi);
  add_unary(
      "cos/inline", [](double v) { return maths::generic::cos(v); }, -kPi, kPi);
  add_unary(
      "tan/libm", [](double v) { return std::tan(v); }, kPi * 0.0001, kPi * 0.45);
  add_unary(
      "tan/ours", [](double v) { return maths::tan(v); }, kPi * 0.0001, kPi * 0.45);
  add_unary(
      "tan/inline", [](double v) { return maths::generic::tan(v); }, kPi * 0.0001, kPi * 0.45);
  add_unary(
      "tan_pi/ours", [](double f) { return maths::tan_pi(f); }, 0.0001, 0.45);
  add_unary(
      "tan_pi/inline", [](double f) { return maths::generic::tan_pi(f); }, 0.0001, 0.45);
  // The filter's envelope depths (env_amount -4 .. 4 times the envelope) and cutoffs,
  // four sub-blocks per voice.
  add_lanes("exp/lanes", &LaneKernels::exp, chunk_inputs(-3.9, 3.9, false));
  add_lanes("tan_pi/lanes", &LaneKernels::tan_pi, chunk_inputs(0.0001, 0.45, true));
  benchmark::RegisterBenchmark("coefficients/lanes", coefficient_lanes)
      ->ArgName("level")
      ->DenseRange(0, 2)
      ->ComputeStatistics("min", fastest);
  add_binary("pow/libm", [](double x, double y) { return std::pow(x, y); });
  add_binary("pow/ours", [](double x, double y) { return maths::pow(x, y); });
  add_binary("pow/inline", [](double x, double y) { return maths::generic::pow(x, y); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
