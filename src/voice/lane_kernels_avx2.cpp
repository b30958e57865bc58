// The lane kernels with AVX2, four doubles per register; x86-64 only, built for AVX2
// without fused multiply-add and chosen at run time.
// This file is compiled with -mavx2: it includes nothing with inline code of its own
// that the rest of the engine shares, so no AVX2 instruction leaks into code the linker
// could pick for a CPU without them.
#if defined(__AVX2__) && defined(__x86_64__)

#include <immintrin.h>

#include "voice/envelope_lane_kernel.h"
#include "voice/filter_lane_kernel.h"
#include "voice/lane_kernels.h"
#include "voice/wide_lanes.h"

namespace {

struct Avx2 {
  static constexpr int32_t kWidth = 4;
  using Mask = __m256d;

  __m256d v;

  static Avx2 broadcast(double x) { return {_mm256_set1_pd(x)}; }
  static Avx2 load(const double* p) { return {_mm256_loadu_pd(p)}; }
  static void store(double* p, Avx2 a) { _mm256_storeu_pd(p, a.v); }
  static Avx2 load_floats(const float* p) { return {_mm256_cvtps_pd(_mm_loadu_ps(p))}; }
  static void store_floats(float* p, Avx2 a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v)); }

  friend Avx2 operator+(Avx2 a, Avx2 b) { return {_mm256_add_pd(a.v, b.v)}; }
  friend Avx2 operator-(Avx2 a, Avx2 b) { return {_mm256_sub_pd(a.v, b.v)}; }
  friend Avx2 operator*(Avx2 a, Avx2 b) { return {_mm256_mul_pd(a.v, b.v)}; }
  friend Avx2 operator/(Avx2 a, Avx2 b) { return {_mm256_div_pd(a.v, b.v)}; }

  static Avx2 max(Avx2 a, Avx2 b) { return {_mm256_max_pd(a.v, b.v)}; }
  static Avx2 min(Avx2 a, Avx2 b) { return {_mm256_min_pd(a.v, b.v)}; }
  static Avx2 abs(Avx2 a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }

  static Mask le(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ); }
  static Mask lt(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
  static Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Avx2 select(Mask m, Avx2 if_set, Avx2 if_clear) {
    return {_mm256_blendv_pd(if_clear.v, if_set.v, m)};
  }
  static bool all(Mask m) { return _mm256_movemask_pd(m) == 15; }
};

using FilterPass = WideLanes<Avx2, 4>;  // 16 lanes per pass

void run_filter(const FilterLaneJob& job) { filter_lane_kernel::run<FilterPass, Avx2>(job); }
void run_envelope(const EnvelopeLaneJob& job) { envelope_lane_kernel::run<Avx2>(job); }

constexpr LaneKernels kKernels{&run_filter, &run_envelope};

}  // namespace

const LaneKernels& avx2_lane_kernels() { return kKernels; }

#endif
