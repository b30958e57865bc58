// Four doubles in an AVX2 register, as the lane type the maths templates run on.
//
// Only for translation units built for AVX2 and chosen at run time. Everything here lives
// in an unnamed namespace, so that each such unit has its own copy and the linker never
// hands code built for AVX2 to a caller on a CPU without it.
#pragma once

#if defined(__AVX2__) && defined(__x86_64__)

#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "maths/arithmetic.h"
#include "maths/double_helpers.h"

namespace maths {
namespace {

// Lane by lane the IEEE double operations of maths/double_helpers.h, so that the maths
// templates give on it the bits of the double functions, four at a time. Unaligned loads
// and stores, so that no caller's alignment matters.
struct Avx2Mask {
  __m256d bits;
};

struct Avx2Number {
  static constexpr int32_t kWidth = 4;

  __m256d v;

  Avx2Number(double x) : v(_mm256_set1_pd(x)) {}  // implicit, as the templates ask
  Avx2Number(__m256d x) : v(x) {}

  static Avx2Number load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, Avx2Number a) { _mm256_storeu_pd(p, a.v); }

  friend Avx2Number operator+(Avx2Number a, Avx2Number b) { return _mm256_add_pd(a.v, b.v); }
  friend Avx2Number operator-(Avx2Number a, Avx2Number b) { return _mm256_sub_pd(a.v, b.v); }
  friend Avx2Number operator*(Avx2Number a, Avx2Number b) { return _mm256_mul_pd(a.v, b.v); }
  friend Avx2Number operator/(Avx2Number a, Avx2Number b) { return _mm256_div_pd(a.v, b.v); }
  // Negation flips the sign bit, as it does for a double.
  friend Avx2Number operator-(Avx2Number a) { return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0)); }
  friend Avx2Mask operator<(Avx2Number a, Avx2Number b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
  }
  friend Avx2Mask operator>(Avx2Number a, Avx2Number b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)};
  }
  friend Avx2Mask operator==(Avx2Number a, Avx2Number b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
  }
};

inline Avx2Number select(Avx2Mask m, Avx2Number a, Avx2Number b) {
  return _mm256_blendv_pd(b.v, a.v, m.bits);
}

inline Avx2Number round_to_integral(Avx2Number x) {
  const Avx2Number shift(kRoundingShift);
  return (x + shift) - shift;
}

inline bool every_lane(Avx2Mask m) { return _mm256_movemask_pd(m.bits) == 15; }
inline bool any_lane(Avx2Mask m) { return _mm256_movemask_pd(m.bits) != 0; }

template <int S>
inline Avx2Number add_to_bit_pattern(Avx2Number x, Avx2Number k) {
  const __m256i step =
      _mm256_slli_epi64(_mm256_castpd_si256((k + Avx2Number(kRoundingShift)).v), S);
  return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(x.v), step));
}

inline Avx2Number scale_by_power_of_two(Avx2Number x, Avx2Number k) {
  return add_to_bit_pattern<52>(x, k);
}

// Four loads rather than a gather instruction, which is slower on some processors. The
// conversion answers 0x80000000 for what fits no 32-bit integer, which the mask turns
// into an index inside the table too.
template <std::size_t N>
inline Avx2Number lookup(const double (&table)[N], Avx2Number k) {
  static_assert(std::has_single_bit(N), "the index wraps by its low bits");
  const __m128i index =
      _mm_and_si128(_mm256_cvttpd_epi32(k.v), _mm_set1_epi32(static_cast<int>(N - 1)));
  const __m128d low = _mm_loadh_pd(_mm_load_sd(table + _mm_cvtsi128_si32(index)),
                                   table + _mm_extract_epi32(index, 1));
  const __m128d high = _mm_loadh_pd(_mm_load_sd(table + _mm_extract_epi32(index, 2)),
                                    table + _mm_extract_epi32(index, 3));
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}

template <int B>
inline Avx2Number keep_leading_bits(Avx2Number x) {
  const __m256i mask = _mm256_set1_epi64x(static_cast<int64_t>(kLeadingBitsMask<B>));
  return _mm256_and_pd(x.v, _mm256_castsi256_pd(mask));
}

#if defined(__FMA__)
// a * b exactly, as the rounded product and the fused a * b - product: the error is a
// double whenever it is at least the smallest normal number, and then it is the very value
// that the split product of the templates finds, so the results keep their bits. The
// split product costs seventeen operations, this one two. Found before the template by
// argument-dependent lookup, and preferred to it as a plain function.
inline generic::Pair<Avx2Number> two_product(Avx2Number a, Avx2Number b) {
  const __m256d product = _mm256_mul_pd(a.v, b.v);
  return {product, _mm256_fmsub_pd(a.v, b.v, product)};
}
#endif

}  // namespace
}  // namespace maths

#endif
