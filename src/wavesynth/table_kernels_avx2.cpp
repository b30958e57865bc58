// The table kernels with AVX2 and fused multiply-add, four doubles per register; x86-64
// only, chosen at run time.
// This file is compiled with -mavx2 -mfma: what it includes is templates, which it
// instantiates on types of its own only, so no AVX2 instruction leaks into code the linker
// could pick for a CPU without them (a test checks the object's symbols). Fused
// multiply-add serves only the exact product errors; nothing else is contracted.
#if defined(__AVX2__) && defined(__FMA__) && defined(__x86_64__)

#include <immintrin.h>

#include "maths/avx2_number.h"
#include "wavesynth/table_kernel_loops.h"
#include "wavesynth/table_kernels.h"
#include "wavesynth/transform_lanes.h"

namespace {

// Four spectra in the four doubles of an AVX2 register, as inverse_passes.h asks.
struct Avx2Slot {
  static constexpr int32_t kWidth = 4;

  struct Single {
    __m128 v;

    static Single load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Single load_reversed(const float* p) {
      const __m128 v = _mm_loadu_ps(p);
      return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3))};
    }
    static void store(float* p, Single a) { _mm_storeu_ps(p, a.v); }
    friend Single operator+(Single a, Single b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Single operator-(Single a, Single b) { return {_mm_sub_ps(a.v, b.v)}; }
  };

  __m256d v;

  static Avx2Slot broadcast(double x) { return {_mm256_set1_pd(x)}; }
  static Avx2Slot load(const float* p) { return {_mm256_cvtps_pd(_mm_loadu_ps(p))}; }
  static Avx2Slot load_reversed(const float* p) {
    return {_mm256_cvtps_pd(Single::load_reversed(p).v)};
  }
  static Avx2Slot load_doubles(const double* p) { return {_mm256_loadu_pd(p)}; }
  static void store(float* p, Avx2Slot a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v)); }
  static void store_reversed(float* p, Avx2Slot a) {
    const __m128 v = _mm256_cvtpd_ps(a.v);
    _mm_storeu_ps(p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
  }

  friend Avx2Slot operator+(Avx2Slot a, Avx2Slot b) { return {_mm256_add_pd(a.v, b.v)}; }
  friend Avx2Slot operator-(Avx2Slot a, Avx2Slot b) { return {_mm256_sub_pd(a.v, b.v)}; }
  friend Avx2Slot operator*(Avx2Slot a, Avx2Slot b) { return {_mm256_mul_pd(a.v, b.v)}; }
};

}  // namespace

const TableKernels& avx2_table_kernels() {
  static constexpr TableKernels kKernels{
      table_kernel_loops::sines_and_cosines<maths::Avx2Number>,
      table_kernel_loops::inverse_levels<Avx2Slot>, transform_lanes::forward_passes<Avx2Slot>,
      transform_lanes::inverse_passes<Avx2Slot>, Avx2Slot::kWidth};
  return kKernels;
}

#endif
