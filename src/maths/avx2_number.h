// Four doubles in an AVX2 register, as the lane type the maths templates run on.
//
// Only for translation units built for AVX2 and chosen at run time. Everything here lives
// in an unnamed namespace, so that each such unit has its own copy and the linker never
// hands code built for AVX2 to a caller on a CPU without it.
#pragma once

#if defined(__AVX2__) && defined(__x86_64__)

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

inline Avx2Number scale_by_power_of_two(Avx2Number x, Avx2Number k) {
  const __m256i exponent_step =
      _mm256_slli_epi64(_mm256_castpd_si256((k + Avx2Number(kRoundingShift)).v), 52);
  return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(x.v), exponent_step));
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
