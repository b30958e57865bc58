// Several vectors of lanes used as one, so that a kernel keeps more independent work in flight.
#pragma once

#include <cstdint>
#include <utility>

// V is one vector type of a kernel translation unit (see filter_lane_kernel.h for what it
// offers); WideLanes<V, N> offers the same for N of them side by side. Every operation works
// on each part alone, so the results are those of V lane by lane. The parts are spelt
// out by pack expansion rather than a loop, so that each stays a register of its own.
template <class V, int N>
struct WideLanes {
  static constexpr int32_t kWidth = V::kWidth * N;
  using Parts = std::make_integer_sequence<int, N>;

  V part[N];

  struct Mask {
    typename V::Mask part[N];
  };

  template <int... k>
  [[gnu::always_inline]] static WideLanes broadcast(double x, std::integer_sequence<int, k...>) {
    return {{(static_cast<void>(k), V::broadcast(x))...}};
  }
  [[gnu::always_inline]] static WideLanes broadcast(double x) { return broadcast(x, Parts{}); }

  template <int... k>
  [[gnu::always_inline]] static WideLanes load(const double* p, std::integer_sequence<int, k...>) {
    return {{V::load(p + k * V::kWidth)...}};
  }
  [[gnu::always_inline]] static WideLanes load(const double* p) { return load(p, Parts{}); }

  template <int... k>
  [[gnu::always_inline]] static void store(double* p, WideLanes a,
                                           std::integer_sequence<int, k...>) {
    (V::store(p + k * V::kWidth, a.part[k]), ...);
  }
  [[gnu::always_inline]] static void store(double* p, WideLanes a) { store(p, a, Parts{}); }

  template <int... k>
  [[gnu::always_inline]] static WideLanes load_floats(const float* p,
                                                      std::integer_sequence<int, k...>) {
    return {{V::load_floats(p + k * V::kWidth)...}};
  }
  [[gnu::always_inline]] static WideLanes load_floats(const float* p) {
    return load_floats(p, Parts{});
  }

  template <int... k>
  [[gnu::always_inline]] static void store_floats(float* p, WideLanes a,
                                                  std::integer_sequence<int, k...>) {
    (V::store_floats(p + k * V::kWidth, a.part[k]), ...);
  }
  [[gnu::always_inline]] static void store_floats(float* p, WideLanes a) {
    store_floats(p, a, Parts{});
  }

  // Applies f part by part.
  template <class F, int... k>
  [[gnu::always_inline]] static WideLanes map(F f, WideLanes a, std::integer_sequence<int, k...>) {
    return {{f(a.part[k])...}};
  }
  template <class F, int... k>
  [[gnu::always_inline]] static WideLanes map(F f, WideLanes a, WideLanes b,
                                              std::integer_sequence<int, k...>) {
    return {{f(a.part[k], b.part[k])...}};
  }
  template <class F, int... k>
  [[gnu::always_inline]] static Mask compare(F f, WideLanes a, WideLanes b,
                                             std::integer_sequence<int, k...>) {
    return {{f(a.part[k], b.part[k])...}};
  }

  [[gnu::always_inline]] friend WideLanes operator+(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return x + y; }, a, b, Parts{});
  }
  [[gnu::always_inline]] friend WideLanes operator-(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return x - y; }, a, b, Parts{});
  }
  [[gnu::always_inline]] friend WideLanes operator*(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return x * y; }, a, b, Parts{});
  }
  [[gnu::always_inline]] friend WideLanes operator/(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return x / y; }, a, b, Parts{});
  }

  [[gnu::always_inline]] static WideLanes max(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return V::max(x, y); }, a, b, Parts{});
  }
  [[gnu::always_inline]] static WideLanes min(WideLanes a, WideLanes b) {
    return map([](V x, V y) { return V::min(x, y); }, a, b, Parts{});
  }
  [[gnu::always_inline]] static WideLanes abs(WideLanes a) {
    return map([](V x) { return V::abs(x); }, a, Parts{});
  }

  [[gnu::always_inline]] static Mask le(WideLanes a, WideLanes b) {
    return compare([](V x, V y) { return V::le(x, y); }, a, b, Parts{});
  }
  [[gnu::always_inline]] static Mask lt(WideLanes a, WideLanes b) {
    return compare([](V x, V y) { return V::lt(x, y); }, a, b, Parts{});
  }

  template <int... k>
  [[gnu::always_inline]] static Mask both(Mask a, Mask b, std::integer_sequence<int, k...>) {
    return {{V::both(a.part[k], b.part[k])...}};
  }
  [[gnu::always_inline]] static Mask both(Mask a, Mask b) { return both(a, b, Parts{}); }

  template <int... k>
  [[gnu::always_inline]] static WideLanes select(Mask m, WideLanes if_set, WideLanes if_clear,
                                                 std::integer_sequence<int, k...>) {
    return {{V::select(m.part[k], if_set.part[k], if_clear.part[k])...}};
  }
  [[gnu::always_inline]] static WideLanes select(Mask m, WideLanes if_set, WideLanes if_clear) {
    return select(m, if_set, if_clear, Parts{});
  }

  // Whether every lane of the parts' sum is at most `limit`, NaN failing. For values that
  // are never negative, whose rounded sum is at least each of them, that answers for every
  // lane of every part with one comparison; it may answer no for parts that are each
  // within the limit.
  template <int... k>
  [[gnu::always_inline]] static bool sum_at_most(WideLanes a, double limit,
                                                 std::integer_sequence<int, k...>) {
    V total = a.part[0];
    ((total = total + a.part[k + 1]), ...);
    return V::all(V::le(total, V::broadcast(limit)));
  }
  [[gnu::always_inline]] static bool sum_at_most(WideLanes a, double limit) {
    return sum_at_most(a, limit, std::make_integer_sequence<int, N - 1>{});
  }

  // The parts' masks joined first, so that one test answers for all of them.
  template <int... k>
  [[gnu::always_inline]] static bool all(Mask m, std::integer_sequence<int, k...>) {
    typename V::Mask joined = m.part[0];
    ((joined = V::both(joined, m.part[k])), ...);
    return V::all(joined);
  }
  [[gnu::always_inline]] static bool all(Mask m) { return all(m, Parts{}); }
};
