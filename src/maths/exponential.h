// e^x, 2^x and x^y in plain double arithmetic, for any arithmetic type (double_helpers.h).
//
// Each result lies within one unit in the last place of the true value over the inputs
// stated. The range is reduced with round_to_integral, the result's exponent is built
// in its bit pattern, and out-of-range inputs are sorted out with select at the end;
// e^x skips that last step when no lane needs it.
#pragma once

#include <limits>

#include "maths/arithmetic.h"
#include "maths/double_helpers.h"
#include "maths/maths_constants.h"

namespace maths::generic {

// e^r for the reduced argument r + r_lo, |r| <= 0.35 and |r_lo| at most about r's last
// bit; the answer lies in [0.7, 1.42].
template <typename V>
inline V exp_reduced(V r, V r_lo) {
  // 1 + r as an exact pair, then the small rest r^2 (e^r - 1 - r) / r^2 beside it. The
  // low part enters through the slope e^r, of which 1 + r is close enough at its size.
  const Pair<V> one_plus = fast_two_sum(V(1.0), r);
  const V rest = r * r * polynomial(constants::kExpTail, r);
  return one_plus.hi + (rest + (one_plus.lo + r_lo * (1.0 + r)));
}

// Inputs beyond these give infinity or zero: the reduced result times 2^k stays a
// normal number for k in -1020..1023.
inline constexpr double kExpMax = 709.0;   // e^709 is about 2^1022.9
inline constexpr double kExpMin = -707.0;  // e^-707 is about 2^-1020.0
inline constexpr double kExp2Max = 1023.0;
inline constexpr double kExp2Min = -1020.0;

// The answer of an exponential whose exponent was hi: infinity above the range, zero
// below it, NaN for NaN, otherwise the result.
template <typename V>
inline V exp_limits(V hi, V result, double max, double min) {
  // A constant rather than a call, which an unoptimised build would make.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  result = select(hi > max, V(kInfinity), result);
  result = select(hi < min, V(0.0), result);
  return select(hi == hi, result, hi);
}

// e^(hi + lo) for |lo| at most about hi's last bit.
template <typename V>
inline V exp_of_sum(V hi, V lo) {
  const V x = select(hi > kExpMax, V(kExpMax), select(hi < kExpMin, V(kExpMin), hi));
  // x = k ln 2 + r; k kLn2Hi is exact and so is its difference from x, which is close by.
  const V k = round_to_integral(x * constants::kInvLn2);
  const V r = x - k * constants::kLn2Hi;
  const Pair<V> reduced = two_sum(r, lo - k * constants::kLn2Lo);
  const V result = scale_by_power_of_two(exp_reduced(reduced.hi, reduced.lo), k);
  return exp_limits(hi, result, kExpMax, kExpMin);
}

// e^x: within one unit in the last place for |x| <= 707; above 709 infinity, below
// -707 zero (true results below 2^-1020 are flushed), NaN for NaN.
//
// x = (64 m + j) ln 2 / 64 + r with |r| <= ln 2 / 128, and e^x = 2^m 2^(j/64) e^r: a
// table holds 2^(j/64) as its nearest double s and the rest t relative to it, and
// e^x = 2^m (s + s (t + e^r - 1)), whose second part is under a hundredth of the first,
// so that only the last addition rounds at full weight (below e^-700 the second part is
// subnormal and may cost another eighth of a last bit). No division, no pairs; the
// filter asks for one at every sub-block of every voice.
template <typename V>
inline V exp(V x) {
  const V k = round_to_integral(x * constants::kSixtyFourOverLn2);
  // k kLn2By64Hi is exact, and so is its difference from x, which is close by; the
  // second product's rounding is far below r's last bit.
  const V r = (x - k * constants::kLn2By64Hi) - k * constants::kLn2By64Lo;
  const V r2 = r * r;
  const V rest =
      lookup(constants::kExpTableRest, k) + (r + r2 * polynomial(constants::kExpTailBy64ths, r));
  // The entry's bit pattern lacks j 2^46, and k 2^46 = m 2^52 + j 2^46 puts it back
  // along with the power 2^m.
  const V scale = add_to_bit_pattern<46>(lookup(constants::kExpTableScale, k), k);
  const V result = scale + scale * rest;
  // Within the range the table and the exponent field need no help; beyond it, and
  // for NaN, the limits replace the answer.
  if (every_lane(x * x < kExpMin * kExpMin)) return result;
  return exp_limits(x, result, kExpMax, kExpMin);
}

// 2^x: within one unit in the last place for x in [-1020, 1023]; above that infinity,
// below it zero, NaN for NaN.
template <typename V>
inline V exp2(V x) {
  const V clamped = select(x > kExp2Max, V(kExp2Max), select(x < kExp2Min, V(kExp2Min), x));
  const V k = round_to_integral(clamped);
  const V f = clamped - k;  // exact, |f| <= 1/2
  const Pair<V> r = two_product(f, V(constants::kLn2));
  const V result = scale_by_power_of_two(exp_reduced(r.hi, r.lo + f * constants::kLn2Tail), k);
  return exp_limits(x, result, kExp2Max, kExp2Min);
}

// ln x as a pair, good to about 2^-60 absolute, for positive finite x (subnormal ones
// too); other x give finite nonsense, which pow replaces.
template <typename V>
inline Pair<V> log_parts(V x) {
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  constexpr double kSubnormalScale = 0x1p54;
  const auto subnormal = x < kSmallestNormal;
  V m = 0.0;
  V e = 0.0;
  split_exponent(select(subnormal, x * kSubnormalScale, x), m, e);
  e = e - select(subnormal, V(54.0), V(0.0));
  // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716; m - 1 is exact. The
  // quotient is carried as a pair: its rounding error comes back from the exact product
  // s (2 + f) and the exact pair 2 + f.
  const V f = m - 1.0;
  const Pair<V> d = fast_two_sum(V(2.0), f);
  const V s = f / d.hi;
  const Pair<V> back = two_product(s, d.hi);
  const V s_lo = (((f - back.hi) - back.lo) - s * d.lo) / d.hi;
  const V z = s * s;
  const V rest = s * z * polynomial(constants::kLogTail, z);
  // ln x = e ln 2 + 2 s + (2 s_lo + rest); e kLn2Hi is exact for any double's exponent.
  const Pair<V> lead = two_sum(e * constants::kLn2Hi, 2.0 * s);
  const V tail = lead.lo + (e * constants::kLn2Lo + (2.0 * s_lo + rest));
  return fast_two_sum(lead.hi, tail);
}

// x^y as e^(y ln x), the product carried as a pair. Within one unit in the last place
// for positive x and |y ln x| <= 707 while |y| <= 16 (beyond that the pair's own error,
// about |y| 2^-60, starts to show). Like e^x it answers infinity or zero beyond the
// range. x^0 is 1 for every x; 0^y is 0 for y > 0 and infinity for y < 0; infinity^y
// is infinity for y > 0 and 0 for y < 0; a negative or NaN x gives NaN.
template <typename V>
inline V pow(V x, V y) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Pair<V> ln_x = log_parts(x);
  const Pair<V> product = two_product(y, ln_x.hi);
  V result = exp_of_sum(product.hi, product.lo + y * ln_x.lo);
  result = select(x > 0.0, result, V(kNaN));
  result = select(x == 0.0, select(y > 0.0, V(0.0), V(kInfinity)), result);
  result = select(x == kInfinity, select(y > 0.0, V(kInfinity), V(0.0)), result);
  return select(y == 0.0, V(1.0), result);
}

}  // namespace maths::generic
