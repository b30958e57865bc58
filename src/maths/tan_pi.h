// tan(pi f) of a fraction of a turn f, in plain double arithmetic, for any arithmetic type.
//
// The filter's pre-warp needs tan(pi f) for cutoffs f in cycles per sample. Taking f
// itself spares the rounding of pi f and the reduction by pi/2 that tan(x) needs: above a
// quarter turn tan(pi f) = cot(pi (1/2 - f)), and 1/2 - f is exact there. Both tan x and
// cot x of the folded angle follow from one quotient of 3x and 3 x cot x. Every exact
// product comes from numbers cut to few bits, so that no product needs splitting.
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

// Where the turns of a register lie: all below a quarter turn, all above it, or some on
// either side.
enum class Folds { kNone, kAll, kSome };

// The tangent as the quotient of two pairs, num / den, before its division.
template <typename V>
struct TanPiParts {
  V num_hi;
  V num_lo;
  V den_hi;
  V den_lo;
};

// The parts of tan_pi of every lane of f, whose lanes lie as `folds` says, folded being
// f > 0.25. Always inlined, so that a caller running several at once can interleave them,
// and a caller that knows the folds of several registers can run them without a branch
// between them. The parts and the quotient are two halves of one long chain: a caller
// with many values can work out all the parts first, then all the quotients, so that
// twice as many of the shorter chains are under way at once.
template <Folds folds, typename V, typename M>
[[gnu::always_inline]] inline TanPiParts<V> tan_pi_parts(V f, M folded) {
  V u = f;
  if constexpr (folds == Folds::kAll) u = 0.5 - f;  // exact above a quarter turn
  if constexpr (folds == Folds::kSome) u = select(folded, V(0.5 - f), f);
  // x = pi u: the 13 leading bits of u times pi in 12 bits give a head of 25 bits, so
  // that its square is exact too, and the rest of x is under 2^-11 of it. 3x in the same
  // way, its head in 27 bits.
  const V u_hi = keep_leading_bits<13>(u);
  const V u_lo = u - u_hi;
  const V x_hi = u_hi * constants::kPiShort;
  const V x_lo = u_lo * constants::kPiShort + u * constants::kPiShortRest;
  const V z_hi = x_hi * x_hi;
  const V z_lo = x_lo * ((x_hi + x_hi) + x_lo);
  // The polynomial's argument needs no such care: its term is under an eightieth of the
  // value, and taking it from pi u rounded spares the wait for the pairs.
  const V pi_u = u * constants::kPi;
  const V z = pi_u * pi_u;
  const V three_x_hi = u_hi * constants::kThreePiShort;
  const V three_x_lo = 3.0 * x_lo;
  // 3 x cot x = 3 - z - z^2 W(z) as a pair whose head keeps 27 bits: 3 minus the head is
  // exact, and so, to far below the last bit, is the leading part 3 - z beside it; only
  // the rest, under an eightieth of the value, is rounded.
  const V c_hi = keep_leading_bits<27>(3.0 - z_hi);
  const V c_lo = ((3.0 - c_hi) - z_hi) - (z_lo + z * z * polynomial(constants::kCotTail, z));
  // tan x = 3x / (3 x cot x) below a quarter turn, cot x = (3 x cot x) / 3x above it.
  if constexpr (folds == Folds::kAll) {
    return {c_hi, c_lo, three_x_hi, three_x_lo};
  } else if constexpr (folds == Folds::kSome) {
    return {select(folded, c_hi, three_x_hi), select(folded, c_lo, three_x_lo),
            select(folded, three_x_hi, c_hi), select(folded, three_x_lo, c_lo)};
  } else {
    return {three_x_hi, three_x_lo, c_hi, c_lo};
  }
}

// The parts for any f, a register whose lanes mostly all fold or none: the filter's lanes
// hold one voice's sub-blocks side by side. Only a mixed register picks lane by lane.
template <typename V>
[[gnu::always_inline]] inline TanPiParts<V> tan_pi_parts(V f) {
  const auto folded = f > 0.25;
  if (every_lane(folded)) return tan_pi_parts<Folds::kAll>(f, folded);
  if (any_lane(folded)) return tan_pi_parts<Folds::kSome>(f, folded);
  return tan_pi_parts<Folds::kNone>(f, folded);
}

// The quotient of the two pairs: one division gives the reciprocal of the denominator,
// the quotient it gives is cut to 26 bits, so that its product with the denominator's
// 27-bit head is exact, and what that leaves is scaled by the reciprocal too.
template <typename V>
[[gnu::always_inline]] inline V tan_pi_quotient(const TanPiParts<V>& p) {
  const V reciprocal = 1.0 / (p.den_hi + p.den_lo);
  const V quotient = keep_leading_bits<26>(p.num_hi * reciprocal);
  const V residual = ((p.num_hi - quotient * p.den_hi) - quotient * p.den_lo) + p.num_lo;
  const V result = quotient + residual * reciprocal;
  // One NaN for every NaN: which operand's NaN an operation passes on, and its sign, is
  // up to the compiler's ordering, and every build must give the same bits. A constant
  // rather than a call, which an unoptimised build would make.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  return select(result == result, result, V(kNaN));
}

// Always inlined, so that a caller running several at once can interleave them.
template <typename V>
[[gnu::always_inline]] inline V tan_pi(V f) {
  return tan_pi_quotient(tan_pi_parts(f));
}

}  // namespace generic
}  // namespace maths
