// Exact sums and products as pairs of doubles, and polynomial evaluation, in any arithmetic type.
#pragma once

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
Pair<V> two_sum(V a, V b) {
  const V sum = a + b;
  const V b_part = sum - a;
  const V a_part = sum - b_part;
  return {sum, (a - a_part) + (b - b_part)};
}

// The same in three operations, when |a| >= |b| or a is zero (Dekker).
template <typename V>
Pair<V> fast_two_sum(V a, V b) {
  const V sum = a + b;
  return {sum, b - (sum - a)};
}

// a * b exactly, as the rounded product and its rounding error (Dekker). Without a fused
// multiply-add each factor is split into two halves of 26 bits (Veltkamp), whose
// products are exact; valid while |a| and |b| stay below 2^995 and the error above the
// smallest normal number.
template <typename V>
Pair<V> two_product(V a, V b) {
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

// c[First] + c[First + 1] x + c[First + 2] x^2 + ..., by Horner's rule.
template <std::size_t First = 0, typename V, std::size_t N>
V polynomial(const double (&c)[N], V x) {
  static_assert(First < N);
  V sum = c[N - 1];
  for (std::size_t i = N - 1; i-- > First;) sum = sum * x + c[i];
  return sum;
}

}  // namespace maths::generic
