// Filter lane kernels with one deliberate fault each, for tests that must catch them.
#pragma once

#include <cmath>
#include <cstdint>

#include "maths/maths.h"
#include "maths/tan_pi.h"
#include "voice/filter_lane_kernel.h"
#include "voice/lane_kernels.h"
#include "voice/wide_lanes.h"

namespace lane_test {

// The plain lanes with one fault: the per-sample division by 1 + g (q + g) done as a
// multiplication by its reciprocal, which is off in the last bit now and then.
struct Reciprocal {
  static constexpr int32_t kWidth = 1;
  using Mask = bool;
  double v;

  static Reciprocal broadcast(double x) { return {x}; }
  static Reciprocal load(const double* p) { return {*p}; }
  static void store(double* p, Reciprocal a) { *p = a.v; }
  static Reciprocal load_floats(const float* p) { return {static_cast<double>(*p)}; }
  static void store_floats(float* p, Reciprocal a) { *p = static_cast<float>(a.v); }
  friend Reciprocal operator+(Reciprocal a, Reciprocal b) { return {a.v + b.v}; }
  friend Reciprocal operator-(Reciprocal a, Reciprocal b) { return {a.v - b.v}; }
  friend Reciprocal operator*(Reciprocal a, Reciprocal b) { return {a.v * b.v}; }
  friend Reciprocal operator/(Reciprocal a, Reciprocal b) { return {a.v * (1.0 / b.v)}; }
  static Reciprocal max(Reciprocal a, Reciprocal b) { return {a.v > b.v ? a.v : b.v}; }
  static Reciprocal min(Reciprocal a, Reciprocal b) { return {a.v < b.v ? a.v : b.v}; }
  static Reciprocal abs(Reciprocal a) { return {std::fabs(a.v)}; }
  static Mask le(Reciprocal a, Reciprocal b) { return a.v <= b.v; }
  static Mask lt(Reciprocal a, Reciprocal b) { return a.v < b.v; }
  static Mask both(Mask a, Mask b) { return a && b; }
  static Reciprocal select(Mask m, Reciprocal if_set, Reciprocal if_clear) {
    return m ? if_set : if_clear;
  }
  static bool all(Mask m) { return m; }
};

inline void reciprocal_filter(const FilterLaneJob& job) {
  filter_lane_kernel::run<WideLanes<Reciprocal, 4>, Reciprocal>(job);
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
