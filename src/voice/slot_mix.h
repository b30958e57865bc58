// The sum of a voice's two sounding oscillator slots, each through its envelope at its mix.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// out[i] = float(float(double(first[i] * first_env[i]) * mix1)
//                + mix2 * double(second[i] * second_env[i])):
// each slot's product with its envelope a float, the first slot at its mix rounded to
// float, the second's at its mix added to it in double and the sum rounded once. first
// may be out. The mix levels glide to their targets in double and settle a few units of
// the last place away from them, so they are no floats, and the products need doubles.
inline void mix_both_slots(const float* first, const float* first_env, const float* second,
                           const float* second_env, double mix1, double mix2, float* out,
                           int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  // Four samples a step with the same operations, each on its own element. The loop the
  // compiler makes of the plain form below packs the first slot's four floats into one
  // register and splits them again to widen them; here each half goes on as it is, which
  // saves two of the five shuffles a step, on the ports that also convert and add.
  const __m128d level1 = _mm_set1_pd(mix1);
  const __m128d level2 = _mm_set1_pd(mix2);
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_mul_ps(_mm_loadu_ps(first + i), _mm_loadu_ps(first_env + i));
    const __m128 b = _mm_mul_ps(_mm_loadu_ps(second + i), _mm_loadu_ps(second_env + i));
    const __m128d low1 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(a), level1)));
    const __m128d high1 =
        _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), level1)));
    const __m128d low2 = _mm_mul_pd(_mm_cvtps_pd(b), level2);
    const __m128d high2 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), level2);
    _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(low1, low2)),
                                         _mm_cvtpd_ps(_mm_add_pd(high1, high2))));
  }
#endif
  for (; i < count; ++i) {
    const float enveloped1 = first[i] * first_env[i];
    const float enveloped2 = second[i] * second_env[i];
    out[i] = static_cast<float>(static_cast<float>(enveloped1 * mix1) + mix2 * enveloped2);
  }
}
