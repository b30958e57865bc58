// tan(pi f) of a fraction of a turn f, in plain double arithmetic, for any arithmetic type.
//
// The filter's pre-warp needs tan(pi f) for cutoffs f in cycles per sample. Taking f
// itself spares the rounding of pi f and the reduction by pi/2 that tan(x) needs: above a
// quarter turn tan(pi f) = cot(pi (1/2 - f)), and 1/2 - f is exact there. Both tan x and
// cot x of the folded angle follow from one quotient of 3x and 3 x cot x.
//
// The result lies within one unit in the last place of the true value for f from 2^-900
// up to, not including, 1/2; the filter asks for 0.0001 .. 0.45. NaN gives NaN. Other
// inputs give finite nonsense or NaN, and nothing traps; every NaN answer is the same
// quiet NaN.
#pragma once

#include <limits>

#include "maths/arithmetic.h"
#include "maths/double_helpers.h"
#include "maths/maths_constants.h"

namespace maths {

double tan_pi(double f);

namespace generic {

// Always inlined, so that a caller running several at once can interleave them.
template <typename V>
[[gnu::always_inline]] inline V tan_pi(V f) {
  const auto folded = f > 0.25;
  const V u = select(folded, 0.5 - f, f);  // in [0, 1/4], exact
  // u cut into two halves of 26 bits (Veltkamp), whose products with the 27-bit leading
  // parts of pi and 3 pi are exact: x = pi u and 3x as pairs.
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const V scaled = kSplitter * u;
  const V u_hi = scaled - (scaled - u);
  const V u_lo = u - u_hi;
  const Pair<V> x =
      fast_two_sum(u_hi * constants::kPi1, u_lo * constants::kPi1 + u * constants::kPi2);
  const Pair<V> three_x = fast_two_sum(u_hi * constants::kThreePi1,
                                       u_lo * constants::kThreePi1 + u * constants::kThreePi2);
  // 3 x cot x = 3 - z - 3 z^2 T(z) with z = x^2: the leading part 3 - z is exact as a
  // pair, so only the rest, under an eightieth of the value, is rounded.
  const Pair<V> square = two_product(x.hi, x.hi);
  const V z = square.hi;
  const V z_lo = square.lo + 2.0 * (x.hi * x.lo);
  const Pair<V> lead = fast_two_sum(V(3.0), -z);
  const V rest = lead.lo - (z_lo + 3.0 * (z * z) * polynomial(constants::kCotTail, z));
  const Pair<V> c = fast_two_sum(lead.hi, rest);
  // tan x = 3x / (3 x cot x) below a quarter turn, cot x = (3 x cot x) / 3x above it, as
  // the quotient of two pairs: one division gives the reciprocal of the denominator, and
  // the quotient it gives is corrected by its residual, which comes back exactly from a
  // product.
  const V num_hi = select(folded, c.hi, three_x.hi);
  const V num_lo = select(folded, c.lo, three_x.lo);
  const V den_hi = select(folded, three_x.hi, c.hi);
  const V den_lo = select(folded, three_x.lo, c.lo);
  const V reciprocal = 1.0 / den_hi;
  const V quotient = num_hi * reciprocal;
  const Pair<V> back = two_product(quotient, den_hi);
  const V residual = ((num_hi - back.hi) - back.lo) + (num_lo - quotient * den_lo);
  const V result = quotient + residual * reciprocal;
  // One NaN for every NaN: which operand's NaN an operation passes on, and its sign, is
  // up to the compiler's ordering, and every build must give the same bits. A constant
  // rather than a call, which an unoptimised build would make.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  return select(result == result, result, V(kNaN));
}

}  // namespace generic
}  // namespace maths
