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
  static Avx2Slot load_scaled(const float* p, float f) {
    return {_mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(f)))};
  }
  // A 4 x 4 transpose of each four columns, which is its own inverse.
  static void transpose(const float* const* from, int32_t from_step, float* const* to,
                        int32_t to_step) {
    for (int32_t s = 0; s < 4; ++s) {
      const __m128 r0 = _mm_loadu_ps(from[0] + s * from_step);
      const __m128 r1 = _mm_loadu_ps(from[1] + s * from_step);
      const __m128 r2 = _mm_loadu_ps(from[2] + s * from_step);
      const __m128 r3 = _mm_loadu_ps(from[3] + s * from_step);
      const __m128 low01 = _mm_unpacklo_ps(r0, r1);
      const __m128 low23 = _mm_unpacklo_ps(r2, r3);
      const __m128 high01 = _mm_unpackhi_ps(r0, r1);
      const __m128 high23 = _mm_unpackhi_ps(r2, r3);
      _mm_storeu_ps(to[0] + s * to_step, _mm_movelh_ps(low01, low23));
      _mm_storeu_ps(to[1] + s * to_step, _mm_movehl_ps(low23, low01));
      _mm_storeu_ps(to[2] + s * to_step, _mm_movelh_ps(high01, high23));
      _mm_storeu_ps(to[3] + s * to_step, _mm_movehl_ps(high23, high01));
    }
  }
  static void interleave(const float* const* rows, float* t) {
    float* const to[] = {t, t + 4, t + 8, t + 12};
    transpose(rows, 4, to, 16);
  }
  static void deinterleave(const float* t, float* const* rows) {
    const float* const from[] = {t, t + 4, t + 8, t + 12};
    transpose(from, 16, rows, 4);
  }
  static void store(float* p, Avx2Slot a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v)); }
  static void store_reversed(float* p, Avx2Slot a) {
    const __m128 v = _mm256_cvtpd_ps(a.v);
    _mm_storeu_ps(p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
  }

  friend Avx2Slot operator+(Avx2Slot a, Avx2Slot b) { return {_mm256_add_pd(a.v, b.v)}; }
  friend Avx2Slot operator-(Avx2Slot a, Avx2Slot b) { return {_mm256_sub_pd(a.v, b.v)}; }
  friend Avx2Slot operator*(Avx2Slot a, Avx2Slot b) { return {_mm256_mul_pd(a.v, b.v)}; }
};

// The plain turn's operations four harmonics at a time; the last four overlap the four
// before them, which gives the same values again.
void turn(const float* spectrum, float* out, const double* cosine, const double* sine,
          const double* amplitude) {
  out[0] = spectrum[0];
  out[128] = spectrum[128];
  const auto four = [&](int32_t k) {
    const __m256d c = _mm256_loadu_pd(cosine + k);
    const __m256d s = _mm256_loadu_pd(sine + k);
    const __m256d g = _mm256_loadu_pd(amplitude + k);
    const __m256d re = _mm256_cvtps_pd(_mm_loadu_ps(spectrum + k));
    const __m256d im = _mm256_cvtps_pd(_mm_loadu_ps(spectrum + 128 + k));
    const __m256d turned_re = _mm256_add_pd(_mm256_mul_pd(c, re), _mm256_mul_pd(s, im));
    const __m256d turned_im = _mm256_sub_pd(_mm256_mul_pd(c, im), _mm256_mul_pd(s, re));
    _mm_storeu_ps(out + k, _mm256_cvtpd_ps(_mm256_mul_pd(g, turned_re)));
    _mm_storeu_ps(out + 128 + k, _mm256_cvtpd_ps(_mm256_mul_pd(g, turned_im)));
  };
  for (int32_t k = 1; k + 4 <= 128; k += 4) four(k);
  four(124);
}

// The plain self-lookup's operations four samples at a time. The cycle is widened to
// doubles once, with its first sample repeated at the end, so that each sample's two
// neighbours are one pair of doubles whatever the wrap: widening every pair as it is read
// would take twice the conversions, and conversions bound this loop.
void self_lookup(const float* a, float* b, double m) {
  double cycle[257];
  for (int32_t i = 0; i < 256; i += 4)
    _mm256_storeu_pd(cycle + i, _mm256_cvtps_pd(_mm_loadu_ps(a + i)));
  cycle[256] = cycle[0];
  const __m256d slope = _mm256_set1_pd(m);
  const __m256d middle = _mm256_set1_pd(128.0);
  const __m128i wrap = _mm_set1_epi32(255);
  alignas(16) int32_t at[4];
  for (int32_t i = 0; i < 256; i += 4) {
    const __m256d p = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(cycle + i), slope), middle);
    const __m256d whole = _mm256_floor_pd(p);
    const __m256d f = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(p)), whole);
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_and_si128(_mm256_cvttpd_epi32(whole), wrap));
    const auto pair = [&](int32_t k) { return _mm_loadu_pd(cycle + at[k]); };
    // Pairs 0 and 2 in one register, 1 and 3 in the other: their low and high doubles
    // interleave into the four first and the four second neighbours in order.
    const __m256d pairs02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
    const __m256d pairs13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(1)), pair(3), 1);
    const __m256d lo = _mm256_unpacklo_pd(pairs02, pairs13);
    const __m256d hi = _mm256_unpackhi_pd(pairs02, pairs13);
    const __m256d out = _mm256_add_pd(lo, _mm256_mul_pd(f, _mm256_sub_pd(hi, lo)));
    _mm_storeu_ps(b + i, _mm256_cvtpd_ps(out));
  }
}

// to_table_sample() eight at a time: the maximum answers its second operand for a NaN,
// which so falls to the lower limit too, and the saturating pack keeps the truncated values.
void store_samples(const float* in, int16_t* out, int32_t count) {
  const __m256 lowest = _mm256_set1_ps(-32768.0f);
  const __m256 highest = _mm256_set1_ps(32767.0f);
  for (int32_t j = 0; j < count; j += 8) {
    const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(in + j), lowest), highest);
    const __m256i whole = _mm256_cvttps_epi32(v);
    const __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), packed);
  }
}

}  // namespace

const TableKernels& avx2_table_kernels() {
  static constexpr TableKernels kKernels{
      .sines_and_cosines = table_kernel_loops::sines_and_cosines<maths::Avx2Number>,
      .turn = turn,
      .shift_spectrum = table_kernel_loops::shift_spectrum<Avx2Slot>,
      .inverse_frames = table_kernel_loops::inverse_frames<Avx2Slot>,
      .inverse_level = transform_lanes::inverse_of_level<Avx2Slot>,
      .forward = transform_lanes::forward<Avx2Slot>,
      .inverse = transform_lanes::inverse<Avx2Slot>,
      .self_lookup = self_lookup,
      .store_samples = store_samples,
      .level_lanes = Avx2Slot::kWidth,
      .levels_alone = 3,
  };
  static_assert(kKernels.levels_alone <= kMostLevelsAlone);
  return kKernels;
}

#endif
