// The lane kernels with SSE2, two doubles per register: every x86 build has them.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "maths/sse2_number.h"
#include "voice/envelope_lane_kernel.h"
#include "voice/filter_lane_kernel.h"
#include "voice/lane_kernels.h"
#include "voice/maths_lane_kernel.h"
#include "voice/wide_lanes.h"

namespace {

// Unaligned loads and stores throughout, so no caller's alignment matters.
struct Sse2 {
  static constexpr int32_t kWidth = 2;
  using Mask = __m128d;

  __m128d v;

  static Sse2 broadcast(double x) { return {_mm_set1_pd(x)}; }
  static Sse2 load(const double* p) { return {_mm_loadu_pd(p)}; }
  static void store(double* p, Sse2 a) { _mm_storeu_pd(p, a.v); }
  static Sse2 load_floats(const float* p) {
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
  }
  static void store_floats(float* p, Sse2 a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(a.v)));
  }

  friend Sse2 operator+(Sse2 a, Sse2 b) { return {_mm_add_pd(a.v, b.v)}; }
  friend Sse2 operator-(Sse2 a, Sse2 b) { return {_mm_sub_pd(a.v, b.v)}; }
  friend Sse2 operator*(Sse2 a, Sse2 b) { return {_mm_mul_pd(a.v, b.v)}; }
  friend Sse2 operator/(Sse2 a, Sse2 b) { return {_mm_div_pd(a.v, b.v)}; }

  static Sse2 max(Sse2 a, Sse2 b) { return {_mm_max_pd(a.v, b.v)}; }
  static Sse2 min(Sse2 a, Sse2 b) { return {_mm_min_pd(a.v, b.v)}; }
  static Sse2 abs(Sse2 a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }

  static Mask le(Sse2 a, Sse2 b) { return _mm_cmple_pd(a.v, b.v); }
  static Mask lt(Sse2 a, Sse2 b) { return _mm_cmplt_pd(a.v, b.v); }
  static Mask both(Mask a, Mask b) { return _mm_and_pd(a, b); }
  static Sse2 select(Mask m, Sse2 if_set, Sse2 if_clear) {
    return {_mm_or_pd(_mm_and_pd(m, if_set.v), _mm_andnot_pd(m, if_clear.v))};
  }
  static bool all(Mask m) { return _mm_movemask_pd(m) == 3; }
};

// As many filter lanes per pass as the registers hold without spilling the states much:
// 16 on x86-64 with its 16 vector registers, 8 on 32-bit x86 with its 8.
#if defined(__x86_64__)
using FilterPass = WideLanes<Sse2, 8>;
#else
using FilterPass = WideLanes<Sse2, 4>;
#endif

void run_filter(const FilterLaneJob& job) { filter_lane_kernel::run<FilterPass, Sse2>(job); }
void run_envelope(const EnvelopeLaneJob& job) { envelope_lane_kernel::run<Sse2>(job); }
void run_exp(const double* in, double* out, int32_t count) {
  maths_lane_kernel::exp<maths::Sse2Number>(in, out, count);
}
void run_tan(const double* in, double* out, int32_t count) {
  maths_lane_kernel::tan<maths::Sse2Number>(in, out, count);
}

constexpr LaneKernels kKernels{&run_filter, &run_envelope, &run_exp, &run_tan};

}  // namespace

const LaneKernels& sse2_lane_kernels() { return kKernels; }

#endif
