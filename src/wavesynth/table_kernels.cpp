// The table kernels in plain C++ and with SSE2, and the choice among the widths.
#include "wavesynth/table_kernels.h"

#include "maths/sse2_number.h"
#include "maths/trigonometric.h"
#include "wavesynth/floor_to_int.h"
#include "wavesynth/inverse_passes.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_kernel_loops.h"
#include "wavesynth/transform_lanes.h"

TransformTwiddles::TransformTwiddles(const float* quarter) : cos{}, sin{}, quarter_cosine(quarter) {
  for (int32_t n = 16; n <= 256; n *= 2) {
    const int32_t stride = 256 / n;
    for (int32_t k = 0; k < n / 4; ++k) {
      const auto at = static_cast<size_t>(offset(n) + k);
      cos[at] = quarter[k * stride];
      sin[at] = k == 0 ? 0.0 : quarter[64 - k * stride];
    }
  }
}

namespace {

void scalar_sines_and_cosines(const double* angle, double* sine, double* cosine, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const auto sc = maths::generic::sin_and_cos(angle[k]);
    sine[k] = sc.sin;
    cosine[k] = sc.cos;
  }
}

void plain_turn(const float* spectrum, float* out, const double* cosine, const double* sine,
                const double* amplitude) {
  out[0] = spectrum[0];
  out[128] = spectrum[128];
  for (int32_t k = 1; k < 128; ++k) {
    const double re = spectrum[k];
    const double im = spectrum[128 + k];
    out[k] = static_cast<float>(amplitude[k] * (cosine[k] * re + sine[k] * im));
    out[128 + k] = static_cast<float>(amplitude[k] * (cosine[k] * im - sine[k] * re));
  }
}

void plain_self_lookup(const float* a, float* b, double m) {
  for (int32_t i = 0; i < 256; ++i) {
    const double p = a[i] * m + 128.0;
    const int32_t n = floor_to_int(p);
    const double f = static_cast<double>(static_cast<float>(p)) - n;
    const double lo = a[n & 255];
    const double hi = a[(n + 1) & 255];
    b[i] = static_cast<float>(lo + f * (hi - lo));
  }
}

void plain_store_samples(const float* in, int16_t* out, int32_t count) {
  for (int32_t j = 0; j < count; ++j) out[j] = to_table_sample(in[j]);
}

}  // namespace

const TableKernels& scalar_table_kernels() {
  static constexpr TableKernels kKernels{
      .sines_and_cosines = scalar_sines_and_cosines,
      .turn = plain_turn,
      .shift_spectrum = table_kernel_loops::shift_spectrum<ScalarSlot>,
      .inverse_frames = table_kernel_loops::inverse_frames<ScalarSlot>,
      .inverse_level = transform_lanes::inverse_of_level<ScalarSlot>,
      .forward = transform_lanes::forward<ScalarSlot>,
      .inverse = transform_lanes::inverse<ScalarSlot>,
      .self_lookup = plain_self_lookup,
      .store_samples = plain_store_samples,
      .level_lanes = ScalarSlot::kWidth,
      .levels_alone = 0,
  };
  static_assert(kKernels.levels_alone <= kMostLevelsAlone);
  return kKernels;
}

#if defined(__SSE2__)
namespace {

// The plain turn's operations two harmonics at a time; the last two overlap the two before
// them, which gives the same values again.
void sse2_turn(const float* spectrum, float* out, const double* cosine, const double* sine,
               const double* amplitude) {
  out[0] = spectrum[0];
  out[128] = spectrum[128];
  const auto two = [&](int32_t k) {
    const __m128d c = _mm_loadu_pd(cosine + k);
    const __m128d s = _mm_loadu_pd(sine + k);
    const __m128d g = _mm_loadu_pd(amplitude + k);
    const __m128d re = maths::load_two_floats(spectrum + k);
    const __m128d im = maths::load_two_floats(spectrum + 128 + k);
    const __m128d turned_re = _mm_add_pd(_mm_mul_pd(c, re), _mm_mul_pd(s, im));
    const __m128d turned_im = _mm_sub_pd(_mm_mul_pd(c, im), _mm_mul_pd(s, re));
    maths::store_two_floats(out + k, _mm_mul_pd(g, turned_re));
    maths::store_two_floats(out + 128 + k, _mm_mul_pd(g, turned_im));
  };
  for (int32_t k = 1; k + 2 <= 128; k += 2) two(k);
  two(126);
}

// The plain self-lookup's operations two samples at a time, floor_to_int() as truncation
// and a step down where the truncated value lies above. The cycle is widened to doubles
// once, with its first sample repeated at the end, so that each sample's two neighbours are
// one pair of doubles whatever the wrap: widening both neighbours of every sample would
// take twice the conversions, and conversions bound this loop.
void sse2_self_lookup(const float* a, float* b, double m) {
  double cycle[257];
  for (int32_t i = 0; i < 256; i += 2) _mm_storeu_pd(cycle + i, maths::load_two_floats(a + i));
  cycle[256] = cycle[0];
  const __m128d slope = _mm_set1_pd(m);
  const __m128d middle = _mm_set1_pd(128.0);
  const __m128i wrap = _mm_set1_epi32(255);
  for (int32_t i = 0; i < 256; i += 2) {
    const __m128d p = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(cycle + i), slope), middle);
    const __m128i truncated = _mm_cvttpd_epi32(p);
    const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), p);
    // The mask's low words are -1 where the truncated value lies above.
    const __m128i n = _mm_add_epi32(
        truncated, _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0)));
    const __m128d f = _mm_sub_pd(_mm_cvtps_pd(_mm_cvtpd_ps(p)), _mm_cvtepi32_pd(n));
    const __m128i at = _mm_and_si128(n, wrap);
    const __m128d pair0 = _mm_loadu_pd(cycle + _mm_cvtsi128_si32(at));
    const __m128d pair1 = _mm_loadu_pd(cycle + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1)));
    const __m128d lo = _mm_unpacklo_pd(pair0, pair1);
    const __m128d hi = _mm_unpackhi_pd(pair0, pair1);
    maths::store_two_floats(b + i, _mm_add_pd(lo, _mm_mul_pd(f, _mm_sub_pd(hi, lo))));
  }
}

// to_table_sample() eight at a time: the maximum answers its second operand for a NaN,
// which so falls to the lower limit too, and the saturating pack keeps the truncated values.
void sse2_store_samples(const float* in, int16_t* out, int32_t count) {
  const __m128 lowest = _mm_set1_ps(-32768.0f);
  const __m128 highest = _mm_set1_ps(32767.0f);
  const auto whole = [&](const float* p) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), lowest), highest));
  };
  for (int32_t j = 0; j < count; j += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm_packs_epi32(whole(in + j), whole(in + j + 4)));
  }
}

}  // namespace

const TableKernels& sse2_table_kernels() {
  static constexpr TableKernels kKernels{
      .sines_and_cosines = table_kernel_loops::sines_and_cosines<maths::Sse2Number>,
      .turn = sse2_turn,
      .shift_spectrum = table_kernel_loops::shift_spectrum<Sse2Slot>,
      .inverse_frames = table_kernel_loops::inverse_frames<Sse2Slot>,
      .inverse_level = transform_lanes::inverse_of_level<Sse2Slot>,
      .forward = transform_lanes::forward<Sse2Slot>,
      .inverse = transform_lanes::inverse<Sse2Slot>,
      .self_lookup = sse2_self_lookup,
      .store_samples = sse2_store_samples,
      .level_lanes = Sse2Slot::kWidth,
      .levels_alone = 3,
  };
  static_assert(kKernels.levels_alone <= kMostLevelsAlone);
  return kKernels;
}
#endif

// Without SSE2 (the web build) there is only one set, whatever the level.
const TableKernels& table_kernels([[maybe_unused]] SimdLevel level) {
#if defined(__x86_64__)
  if (level == SimdLevel::kAvx2 && simd_level_available(SimdLevel::kAvx2) &&
      fused_multiply_add_available()) {
    return avx2_table_kernels();
  }
#endif
#if defined(__SSE2__)
  if (level != SimdLevel::kScalar) return sse2_table_kernels();
#endif
  return scalar_table_kernels();
}
