// Exact sums and products as pairs of doubles, and polynomial evaluation, in any arithmetic type.
#pragma once

#include <bit>
#include <cstddef>

namespace maths::generic {

// The value hi + lo, lo being far smaller than hi (at most about its last bit).
template <typename V>
struct Pair {
  V hi;
  V lo;
};

// a + b exactly, as the rounded sum and its rounding error (Knuth), for any a and b.
template <typename V>
inline Pair<V> two_sum(V a, V b) {
  const V sum = a + b;
  const V b_part = sum - a;
  const V a_part = sum - b_part;
  return {sum, (a - a_part) + (b - b_part)};
}

// The same in three operations, when |a| >= |b| or a is zero (Dekker).
template <typename V>
inline Pair<V> fast_two_sum(V a, V b) {
  const V sum = a + b;
  return {sum, b - (sum - a)};
}

// a * b exactly, as the rounded product and its rounding error (Dekker). Without a fused
// multiply-add each factor is split into two halves of 26 bits (Veltkamp), whose
// products are exact; valid while |a| and |b| stay below 2^995 and the error above the
// smallest normal number.
template <typename V>
inline Pair<V> two_product(V a, V b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const V a_scaled = kSplitter * a;
  const V a_hi = a_scaled - (a_scaled - a);
  const V a_lo = a - a_hi;
  const V b_scaled = kSplitter * b;
  const V b_hi = b_scaled - (b_scaled - b);
  const V b_lo = b - b_hi;
  const V product = a * b;
  const V error = (((a_hi * b_hi - product) + a_hi * b_lo) + a_lo * b_hi) + a_lo * b_lo;
  return {product, error};
}

// x^(2^Level), by squaring.
template <std::size_t Level, typename V>
inline V repeated_square(V x) {
  if constexpr (Level == 0) {
    return x;
  } else {
    const V half = repeated_square<Level - 1>(x);
    return half * half;
  }
}

// c[Begin] + c[Begin + 1] x + ... + c[Begin + Count - 1] x^(Count - 1) by Estrin's
// scheme: the lower half plus x^half times the upper half, so that the chain of
// dependent operations grows with the logarithm of the degree, not with the degree.
template <std::size_t Begin, std::size_t Count, typename V, std::size_t N>
inline V estrin(const double (&c)[N], V x) {
  if constexpr (Count == 1) {
    return V(c[Begin]);
  } else {
    constexpr std::size_t kHalf = std::bit_floor(Count - 1);
    const V lower = estrin<Begin, kHalf>(c, x);
    const V upper = estrin<Begin + kHalf, Count - kHalf>(c, x);
    return lower + repeated_square<std::countr_zero(kHalf)>(x) * upper;
  }
}

// c[First] + c[First + 1] x + c[First + 2] x^2 + ...
template <std::size_t First = 0, typename V, std::size_t N>
inline V polynomial(const double (&c)[N], V x) {
  static_assert(First < N);
  return estrin<First, N - First>(c, x);
}

}  // namespace maths::generic
