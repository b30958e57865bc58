// Two doubles in an SSE2 register, as the lane type the maths templates run on.
#pragma once

#if defined(__SSE2__)

#include <bit>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "maths/double_helpers.h"

namespace maths {

// Two floats widened to the two doubles of a register, and two doubles rounded back to two
// floats; the unaligned 64-bit moves read and write nothing beside the pair.
inline __m128d load_two_floats(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline void store_two_floats(float* p, __m128d v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}

// Lane by lane the IEEE double operations of maths/double_helpers.h, so that the maths
// templates give on it the bits of the double functions, two at a time. Unaligned
// loads and stores, so that no caller's alignment matters.
struct Sse2Mask {
  __m128d bits;
};

struct Sse2Number {
  static constexpr int32_t kWidth = 2;

  __m128d v;

  Sse2Number(double x) : v(_mm_set1_pd(x)) {}  // implicit, as the templates ask
  Sse2Number(__m128d x) : v(x) {}

  static Sse2Number load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Sse2Number a) { _mm_storeu_pd(p, a.v); }

  friend Sse2Number operator+(Sse2Number a, Sse2Number b) { return _mm_add_pd(a.v, b.v); }
  friend Sse2Number operator-(Sse2Number a, Sse2Number b) { return _mm_sub_pd(a.v, b.v); }
  friend Sse2Number operator*(Sse2Number a, Sse2Number b) { return _mm_mul_pd(a.v, b.v); }
  friend Sse2Number operator/(Sse2Number a, Sse2Number b) { return _mm_div_pd(a.v, b.v); }
  // Negation flips the sign bit, as it does for a double.
  friend Sse2Number operator-(Sse2Number a) { return _mm_xor_pd(a.v, _mm_set1_pd(-0.0)); }
  friend Sse2Mask operator<(Sse2Number a, Sse2Number b) { return {_mm_cmplt_pd(a.v, b.v)}; }
  friend Sse2Mask operator>(Sse2Number a, Sse2Number b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
  friend Sse2Mask operator==(Sse2Number a, Sse2Number b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
};

inline Sse2Number select(Sse2Mask m, Sse2Number a, Sse2Number b) {
  return _mm_or_pd(_mm_and_pd(m.bits, a.v), _mm_andnot_pd(m.bits, b.v));
}

inline Sse2Number round_to_integral(Sse2Number x) {
  const Sse2Number shift(kRoundingShift);
  return (x + shift) - shift;
}

inline bool every_lane(Sse2Mask m) { return _mm_movemask_pd(m.bits) == 3; }
inline bool any_lane(Sse2Mask m) { return _mm_movemask_pd(m.bits) != 0; }

template <int S>
inline Sse2Number add_to_bit_pattern(Sse2Number x, Sse2Number k) {
  const __m128i step = _mm_slli_epi64(_mm_castpd_si128((k + Sse2Number(kRoundingShift)).v), S);
  return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(x.v), step));
}

inline Sse2Number scale_by_power_of_two(Sse2Number x, Sse2Number k) {
  return add_to_bit_pattern<52>(x, k);
}

// The conversion answers 0x80000000 for what fits no 32-bit integer, which the mask
// turns into an index inside the table too.
template <std::size_t N>
inline Sse2Number lookup(const double (&table)[N], Sse2Number k) {
  static_assert(std::has_single_bit(N), "the index wraps by its low bits");
  constexpr int kMask = static_cast<int>(N - 1);
  const __m128i index = _mm_cvttpd_epi32(k.v);
  const int first = _mm_cvtsi128_si32(index) & kMask;
  const int second = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)) & kMask;
  return _mm_loadh_pd(_mm_load_sd(table + first), table + second);
}

template <int B>
inline Sse2Number keep_leading_bits(Sse2Number x) {
  const __m128i mask = _mm_set1_epi64x(static_cast<int64_t>(kLeadingBitsMask<B>));
  return _mm_and_pd(x.v, _mm_castsi128_pd(mask));
}

}  // namespace maths

#endif
