// The largest sample magnitude the machine can produce, derived from the engine's limits.
#include "fuzz/output_bound.h"

#include <algorithm>
#include <cmath>

#include "params/filter_settings.h"
#include "plugin/machine_base.h"
#include "voice/multimode_filter.h"
#include "voice/step_kernel.h"

namespace {

constexpr double kTablePeak = 32768.0;    // a table sample is a signed 16-bit value
constexpr double kKernelUnit = 32768.0;   // the step kernel is in Q15
constexpr double kFilterScale = 65536.0;  // table units per filter unit

// The largest word a block field can hold that is not the no-value 65535. The level,
// mix and double words divide it by 32768; the sustain byte 254 by 127.
constexpr double kLargestLevel = 65534.0 / 32768.0;
constexpr double kLargestEnvelope = 254.0 / 127.0;
constexpr double kVoices = kMaxTracks;

// A table oscillator's output is the value it held 16 samples ago plus every step since,
// each weighted by the kernel K at the step's age: out = v0 + sum (v_i - v_(i-1)) K(a_i),
// with at most one step per output sample and ages falling from oldest to newest.
// Summation by parts gives out = v0 (1 - K(a_1)) + sum v_i (K(a_i) - K(a_(i+1))) + v_n K(a_n),
// so |out| <= 32768 (max|1 - K| + total variation of K + max|K|). The integer arithmetic
// of a step (step >> 3, then >> 4 after the product) loses at most 7/8 of K / 16 plus one
// unit per tap in 1/256 units; 16 steps meet in one slot, and the final >> 8 loses one more.
double oscillator_bound() {
  double variation = 0.0;
  double largest = 0.0;
  double largest_gap_to_one = 0.0;
  double previous = 0.0;
  for (int i = 0; i < kKernelTaps * kKernelPhases; ++i) {
    const double k = kStepKernel.entries[i] / kKernelUnit;
    variation += std::fabs(k - previous);
    largest = std::max(largest, std::fabs(k));
    largest_gap_to_one = std::max(largest_gap_to_one, std::fabs(1.0 - k));
    previous = k;
  }
  const double rounding = kKernelTaps * (largest * kKernelUnit * 7.0 / 128.0 + 1.0) / 256.0 + 1.0;
  return kTablePeak * (largest_gap_to_one + variation + largest) + rounding;
}

// The damping q runs over its curve from the word 0 to the word 65534; the curve falls
// monotonically, so its ends bound it. The creation value lies between them.
struct DampingRange {
  double least;
  double most;
};
DampingRange damping_range() {
  const FilterSettings settings;
  DampingRange range{settings.emphasis.target, settings.emphasis.target};
  for (const int32_t word : {0, 65534}) {
    range.least = std::min(range.least, emphasis_curve(word));
    range.most = std::max(range.most, emphasis_curve(word));
  }
  return range;
}

// One filter sample from states |band|, |low| <= R and inputs |x|, |prev| <= X, in filter
// units. The filter puts both states back on their clamp whenever one passes
// kRunawayBound after a sample, so R is that bound within a block:
//   v = band (1 - 2 g (q + g) / D) + g (x + prev - 2 low) / D,  D = 1 + g (q + g) > 0
//   l = low + g (v + band),  high = x - q v - l
// The outputs are 65536 v, 65536 l or 65536 high, or the input itself for an unknown mode.
// Scanned over g = tan(pi f) for every cutoff f the filter allows and every damping q;
// the functions are smooth, and the grid's largest value gains a hundredth for the gaps.
double filter_output_bound(double input) {
  const double r = MultimodeFilter::kRunawayBound;
  const double x = input / kFilterScale;
  const DampingRange damping = damping_range();
  constexpr int kCutoffSteps = 4000;
  constexpr int kDampingSteps = 400;
  const double log_low = std::log(MultimodeFilter::kMinCutoff);
  const double log_high = std::log(MultimodeFilter::kTopCutoff);
  double largest = x;
  for (int i = 0; i <= kCutoffSteps; ++i) {
    const double f = std::exp(log_low + (log_high - log_low) * i / kCutoffSteps);
    const double g = std::tan(3.141592653589793 * f);
    for (int j = 0; j <= kDampingSteps; ++j) {
      const double q = damping.least + (damping.most - damping.least) * j / kDampingSteps;
      const double d = 1.0 + g * (q + g);
      const double v = r * std::fabs(1.0 - 2.0 * g * (q + g) / d) + g * (2.0 * x + 2.0 * r) / d;
      const double l = r + g * (v + r);
      const double high = x + std::fabs(q) * v + l;
      largest = std::max({largest, v, l, high});
    }
  }
  return largest * 1.01 * kFilterScale;
}

}  // namespace

OutputBoundParts output_bound_parts() {
  OutputBoundParts parts{};
  parts.oscillator = oscillator_bound();
  // A slot is its main oscillator plus the double at its level, times its envelope and
  // its mix; a voice adds its two slots.
  const double slot = (1.0 + kLargestLevel) * parts.oscillator * kLargestEnvelope * kLargestLevel;
  parts.filter_input = 2.0 * slot;
  parts.filter_output = filter_output_bound(parts.filter_input);
  // The amplitude envelope follows toward 1 or the sustain level and falls toward 0; the
  // velocity is at most 128 / 128.
  parts.voice = parts.filter_output * kLargestEnvelope;
  // Each float sum and product rounds by at most 2^-24 relative; a thousandth covers them.
  parts.machine = kVoices * parts.voice * 1.001;
  return parts;
}

double machine_output_bound() {
  static const double bound = output_bound_parts().machine;
  return bound;
}
