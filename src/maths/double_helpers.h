// The handful of named operations the maths templates need, written for plain doubles.
//
// The templates in maths::generic (exponential.h, trigonometric.h, tan_pi.h) compute
// with any arithmetic type V that offers what a double offers here, lane by lane, with
// the same IEEE double results in every lane:
//
// - V is implicitly constructible from a double (every lane takes the value) and has
//   non-template operators +, -, * and / and unary -, each one correctly rounded IEEE
//   double operation per lane. No fused multiply-add, no reciprocal estimates, no
//   flush-to-zero.
// - The comparisons <, > and == give a mask type M, lane by lane with IEEE semantics
//   (false wherever a NaN takes part).
// - select(M mask, V a, V b): a where the mask is set, b elsewhere.
// - round_to_integral(V x): x rounded to the nearest integer, ties to even, for
//   |x| < 2^51, a zero answer being +0: the sum x + 1.5 * 2^52 and back.
// - scale_by_power_of_two(V x, V k): x * 2^k for integral k, where x and the result
//   are normal numbers, by adding k to the exponent field.
// - split_exponent(V x, V& m, V& e): for positive normal x, m in [sqrt(1/2), sqrt(2))
//   and integral e with x = m * 2^e.
// - add_to_bit_pattern<S>(V x, V k): the double whose bit pattern is x's plus k * 2^S,
//   modulo 2^64, for integral |k| < 2^(64 - S); scale_by_power_of_two is the case S = 52.
// - lookup(const double (&table)[N], V k): table[k mod N] for integral |k| < 2^31, N a
//   power of two; other k give some entry of the table.
// - keep_leading_bits<B>(V x): x with all but the top B - 1 bits of its fraction field
//   cleared, which for a normal x is x cut toward zero to B significant bits.
// - every_lane(M mask) and any_lane(M mask): whether the mask is set in every lane, and
//   in any. The templates branch on them only to skip work whose answer a select would
//   leave unchanged, so that no lane's bits depend on its neighbours.
//
// Outside those inputs the answers of round_to_integral, scale_by_power_of_two,
// split_exponent, add_to_bit_pattern and lookup may be anything, as long as nothing
// traps or is undefined: the templates only go there on the way to an answer
// that a select replaces (NaN, infinities, out-of-range arguments).
//
// These are found by argument-dependent lookup, so a lane type's versions live in the
// lane type's namespace. A lane type that follows this contract gets bit for bit the
// results of the double functions in maths.h.
#pragma once

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "maths/maths_constants.h"

// The rounding trick and the rounding analysis of every function assume that each double
// operation is rounded to double, as SSE2 does; x87 arithmetic keeps extra bits.
static_assert(FLT_EVAL_METHOD == 0,
              "the engine's maths needs double arithmetic without excess precision (SSE2)");

namespace maths {

// 1.5 * 2^52: added to a double below 2^51 in magnitude, it pushes out every fraction bit.
inline constexpr double kRoundingShift = 0x1.8p52;

inline double round_to_integral(double x) { return (x + kRoundingShift) - kRoundingShift; }

// The low bits of k + 1.5 * 2^52 hold k in two's complement; a shift by S keeps only
// the 64 - S lowest of them.
template <int S>
inline double add_to_bit_pattern(double x, double k) {
  const uint64_t step = std::bit_cast<uint64_t>(k + kRoundingShift) << S;
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) + step);
}

inline double scale_by_power_of_two(double x, double k) { return add_to_bit_pattern<52>(x, k); }

template <std::size_t N>
inline double lookup(const double (&table)[N], double k) {
  static_assert(std::has_single_bit(N), "the index wraps by its low bits");
  return table[std::bit_cast<uint64_t>(k + kRoundingShift) & (N - 1)];
}

// The mask of the bits that keep_leading_bits<B> keeps: sign, exponent, top B - 1 of
// the fraction.
template <int B>
inline constexpr uint64_t kLeadingBitsMask = ~uint64_t{0} << (53 - B);

template <int B>
inline double keep_leading_bits(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & kLeadingBitsMask<B>);
}

inline void split_exponent(double x, double& m, double& e) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  // Measured from sqrt(1/2), the exponent field counts the binades of [sqrt(1/2), sqrt(2)).
  const auto offset = static_cast<int64_t>(bits - std::bit_cast<uint64_t>(constants::kSqrtHalf));
  const int64_t exponent = offset >> 52;  // arithmetic: below sqrt(1/2) it is negative
  m = std::bit_cast<double>(bits - (static_cast<uint64_t>(exponent) << 52));
  e = static_cast<double>(exponent);
}

inline double select(bool mask, double a, double b) { return mask ? a : b; }
inline bool every_lane(bool mask) { return mask; }
inline bool any_lane(bool mask) { return mask; }

}  // namespace maths
