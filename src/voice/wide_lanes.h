// Several vectors of lanes used as one, so that a kernel keeps more independent work in flight.
#pragma once

#include <cstdint>

// V is one vector type of a kernel translation unit (see filter_lane_kernel.h for what it
// offers); Wide<V, N> offers the same for N of them side by side. Every operation works
// on each part alone, so the results are those of V lane by lane.
template <class V, int N>
struct Wide {
  static constexpr int32_t kWidth = V::kWidth * N;

  V part[N];

  struct Mask {
    typename V::Mask part[N];
  };

  static Wide broadcast(double x) {
    Wide r;
    for (int k = 0; k < N; ++k) r.part[k] = V::broadcast(x);
    return r;
  }
  static Wide load(const double* p) {
    Wide r;
    for (int k = 0; k < N; ++k) r.part[k] = V::load(p + k * V::kWidth);
    return r;
  }
  static void store(double* p, Wide a) {
    for (int k = 0; k < N; ++k) V::store(p + k * V::kWidth, a.part[k]);
  }
  static Wide load_floats(const float* p) {
    Wide r;
    for (int k = 0; k < N; ++k) r.part[k] = V::load_floats(p + k * V::kWidth);
    return r;
  }
  static void store_floats(float* p, Wide a) {
    for (int k = 0; k < N; ++k) V::store_floats(p + k * V::kWidth, a.part[k]);
  }

  friend Wide operator+(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = a.part[k] + b.part[k];
    return a;
  }
  friend Wide operator-(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = a.part[k] - b.part[k];
    return a;
  }
  friend Wide operator*(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = a.part[k] * b.part[k];
    return a;
  }
  friend Wide operator/(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = a.part[k] / b.part[k];
    return a;
  }

  static Wide max(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = V::max(a.part[k], b.part[k]);
    return a;
  }
  static Wide min(Wide a, Wide b) {
    for (int k = 0; k < N; ++k) a.part[k] = V::min(a.part[k], b.part[k]);
    return a;
  }
  static Wide abs(Wide a) {
    for (int k = 0; k < N; ++k) a.part[k] = V::abs(a.part[k]);
    return a;
  }
  static Wide round_to_float(Wide a) {
    for (int k = 0; k < N; ++k) a.part[k] = V::round_to_float(a.part[k]);
    return a;
  }

  static Mask le(Wide a, Wide b) {
    Mask m;
    for (int k = 0; k < N; ++k) m.part[k] = V::le(a.part[k], b.part[k]);
    return m;
  }
  static Mask lt(Wide a, Wide b) {
    Mask m;
    for (int k = 0; k < N; ++k) m.part[k] = V::lt(a.part[k], b.part[k]);
    return m;
  }
  static Mask eq(Wide a, Wide b) {
    Mask m;
    for (int k = 0; k < N; ++k) m.part[k] = V::eq(a.part[k], b.part[k]);
    return m;
  }
  static Mask both(Mask a, Mask b) {
    for (int k = 0; k < N; ++k) a.part[k] = V::both(a.part[k], b.part[k]);
    return a;
  }
  static Wide select(Mask m, Wide if_set, Wide if_clear) {
    for (int k = 0; k < N; ++k) if_set.part[k] = V::select(m.part[k], if_set.part[k], if_clear.part[k]);
    return if_set;
  }
};
