// Filter lane kernels with one deliberate fault each, for tests that must catch them, and
// the plain lanes they depart from.
#pragma once

#include <cmath>
#include <cstdint>

#include "maths/maths.h"
#include "maths/tan_pi.h"
#include "voice/filter_lane_kernel.h"
#include "voice/lane_kernels.h"
#include "voice/wide_lanes.h"

namespace lane_test {

// Plain lanes of one double; with kReciprocal the one fault: the per-sample division by
// 1 + g (q + g) done as a multiplication by its reciprocal, off in the last bit now and then.
template <bool kReciprocal>
struct OneLane {
  static constexpr int32_t kWidth = 1;
  using Mask = bool;
  double v;

  static OneLane broadcast(double x) { return {x}; }
  static OneLane load(const double* p) { return {*p}; }
  static void store(double* p, OneLane a) { *p = a.v; }
  static OneLane load_floats(const float* p) { return {static_cast<double>(*p)}; }
  static void store_floats(float* p, OneLane a) { *p = static_cast<float>(a.v); }
  friend OneLane operator+(OneLane a, OneLane b) { return {a.v + b.v}; }
  friend OneLane operator-(OneLane a, OneLane b) { return {a.v - b.v}; }
  friend OneLane operator*(OneLane a, OneLane b) { return {a.v * b.v}; }
  friend OneLane operator/(OneLane a, OneLane b) {
    if constexpr (kReciprocal) return {a.v * (1.0 / b.v)};
    return {a.v / b.v};
  }
  static OneLane max(OneLane a, OneLane b) { return {a.v > b.v ? a.v : b.v}; }
  static OneLane min(OneLane a, OneLane b) { return {a.v < b.v ? a.v : b.v}; }
  static OneLane abs(OneLane a) { return {std::fabs(a.v)}; }
  static Mask le(OneLane a, OneLane b) { return a.v <= b.v; }
  static Mask lt(OneLane a, OneLane b) { return a.v < b.v; }
  static Mask both(Mask a, Mask b) { return a && b; }
  static OneLane select(Mask m, OneLane if_set, OneLane if_clear) { return m ? if_set : if_clear; }
  static bool all(Mask m) { return m; }
};

using Reciprocal = OneLane<true>;
using Exact = OneLane<false>;

inline void reciprocal_filter(const FilterLaneJob& job) {
  filter_lane_kernel::run<
      Reciprocal, filter_lane_kernel::PlainInterleave,
      filter_lane_kernel::Pipeline<WideLanes<Reciprocal, 4>, 0, filter_lane_kernel::kSteps>>(job);
}

// The coefficient kernel's steps one value at a time, the cutoff's floor applied or not,
// the cutoff rounded to float before its tangent or not.
template <bool kFloor, bool kFloat>
void faulty_coefficients(const CoefficientLaneJob& job) {
  for (int32_t k = 0; k < job.rows * kLaneGroup; ++k) {
    const int32_t row = k / kLaneGroup;
    job.factor[k] = maths::exp(job.depth[k]);
    double cutoff = job.base[row] * job.factor[k];
    if (kFloor && cutoff < job.bottom) cutoff = job.bottom;
    if (cutoff > job.top[row]) cutoff = job.top[row];
    if (kFloat) cutoff = static_cast<float>(cutoff);
    job.cutoff[k] = cutoff;
    job.g[k] = maths::tan_pi(cutoff);
  }
}

inline void floorless_coefficients(const CoefficientLaneJob& job) {
  faulty_coefficients<false, false>(job);
}
inline void float_coefficients(const CoefficientLaneJob& job) {
  faulty_coefficients<true, true>(job);
}

}  // namespace lane_test
