// sin x, cos x and tan x in plain double arithmetic, for any arithmetic type (double_helpers.h).
//
// Each result lies within one unit in the last place of the true value for |x| up to
// 2^20 (the reduction by pi/2 is exact only while the quarter-turn count fits 20 bits).
// NaN and infinities give NaN. The main path has no branch: the quadrant picks between
// the sine and the cosine of the reduced angle with select.
#pragma once

#include "maths/arithmetic.h"
#include "maths/double_helpers.h"
#include "maths/maths_constants.h"

namespace maths::generic {

// x = k pi/2 + (r.hi + r.lo) with integral k and |r| <= pi/4 (a hair more at the ends).
template <typename V>
struct QuarterTurns {
  V k;
  Pair<V> r;
};

template <typename V>
inline QuarterTurns<V> reduce_quarter_turns(V x) {
  // pi/2 in three parts: k times either of the first two is exact, so is x minus the
  // first product, and the second subtraction keeps its rounding error, so even an x
  // very close to a multiple of pi/2 keeps its full precision.
  const V k = round_to_integral(x * constants::kTwoOverPi);
  const V a = x - k * constants::kHalfPi1;
  const Pair<V> b = two_sum(a, -(k * constants::kHalfPi2));
  return {k, two_sum(b.hi, b.lo - k * constants::kHalfPi3)};
}

// sin r and cos r for the reduced angle, each as a pair.
template <typename V>
struct SineCosine {
  Pair<V> sin;
  Pair<V> cos;
};

template <typename V>
inline SineCosine<V> sin_cos_reduced(Pair<V> r) {
  // sin: r + r^3 (S0 + r^2 S1(r^2)), with S0 about -1/6. Near pi/4 the rest is a tenth
  // of the answer, so r^3 S0 is kept exact as a pair and only the small remainder is
  // rounded. The low part of r enters through the slope cos r, about 1 - r^2/2.
  const Pair<V> square = two_product(r.hi, r.hi);
  const V z = square.hi;
  const Pair<V> cube = two_product(r.hi, z);
  const V cube_lo = cube.lo + r.hi * square.lo;
  constexpr double kS0 = constants::kSinTail[0];
  const Pair<V> cubic = two_product(cube.hi, V(kS0));
  const V higher = cube.hi * z * polynomial<1>(constants::kSinTail, z);
  const V sin_rest = cubic.hi + (cubic.lo + (higher + (cube_lo * kS0 + r.lo * (1.0 - 0.5 * z))));
  // cos: 1 - r^2/2 + r^4 C(r^2), the first two terms exact as a pair; the low part
  // enters through the slope -sin r, about -r.
  const V half = 0.5 * z;
  const Pair<V> lead = fast_two_sum(V(1.0), -half);
  const V cos_rest =
      lead.lo + ((z * z * polynomial(constants::kCosTail, z) - 0.5 * square.lo) - r.hi * r.lo);
  return {fast_two_sum(r.hi, sin_rest), fast_two_sum(lead.hi, cos_rest)};
}

// The sine of x = q pi/2 + r, whatever the integer q: sin r, cos r, -sin r, -cos r for
// q = 0, 1, 2, 3 modulo 4. Halving an integer and rounding down stays exact.
template <typename V>
inline V sine_of_quadrant(V q, const SineCosine<V>& reduced) {
  const V half_q = round_to_integral(q * 0.5 - 0.25);  // floor(q / 2)
  const V odd = q - 2.0 * half_q;
  const V negate = half_q - 2.0 * round_to_integral(half_q * 0.5 - 0.25);
  const V value = select(odd == 1.0, reduced.cos.hi, reduced.sin.hi);
  return value * (1.0 - 2.0 * negate);
}

template <typename V>
inline V sin(V x) {
  const QuarterTurns<V> t = reduce_quarter_turns(x);
  return sine_of_quadrant(t.k, sin_cos_reduced(t.r));
}

// cos x = sin(x + pi/2): one quadrant on.
template <typename V>
inline V cos(V x) {
  const QuarterTurns<V> t = reduce_quarter_turns(x);
  return sine_of_quadrant(t.k + 1.0, sin_cos_reduced(t.r));
}

template <typename V>
struct SinAndCos {
  V sin;
  V cos;
};

// sin x and cos x from one reduction: each the bits that sin and cos give alone, which
// reduce x and evaluate the reduced angle's sine and cosine in the same way.
template <typename V>
inline SinAndCos<V> sin_and_cos(V x) {
  const QuarterTurns<V> t = reduce_quarter_turns(x);
  const SineCosine<V> reduced = sin_cos_reduced(t.r);
  return {sine_of_quadrant(t.k, reduced), sine_of_quadrant(t.k + 1.0, reduced)};
}

// tan r for even k, -cos r / sin r for odd k, as the quotient of two pairs. One
// division gives the reciprocal of the denominator; the quotient it gives is then
// corrected by its residual, which comes back exactly from a product of pairs.
template <typename V>
inline V tan(V x) {
  const QuarterTurns<V> t = reduce_quarter_turns(x);
  const SineCosine<V> sc = sin_cos_reduced(t.r);
  const auto odd = t.k - 2.0 * round_to_integral(t.k * 0.5 - 0.25) == 1.0;
  const V num_hi = select(odd, -sc.cos.hi, sc.sin.hi);
  const V num_lo = select(odd, -sc.cos.lo, sc.sin.lo);
  const V den_hi = select(odd, sc.sin.hi, sc.cos.hi);
  const V den_lo = select(odd, sc.sin.lo, sc.cos.lo);
  const V reciprocal = 1.0 / den_hi;
  const V quotient = num_hi * reciprocal;
  const Pair<V> back = two_product(quotient, den_hi);
  const V residual = ((num_hi - back.hi) - back.lo) + (num_lo - quotient * den_lo);
  return quotient + residual * reciprocal;
}

}  // namespace maths::generic
