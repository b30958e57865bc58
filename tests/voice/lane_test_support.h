// Random numbers, bit patterns and instruction-set levels for the lane tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "maths/simd_level.h"

namespace lane_test {

// A small deterministic generator, the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    state_ += 0x9e3779b97f4a7c15u;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1
  int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  bool chance(int32_t percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

inline uint32_t bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline const SimdLevel kLevels[] = {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2};

inline std::string level_name(const testing::TestParamInfo<SimdLevel>& info) {
  switch (info.param) {
    case SimdLevel::kScalar: return "Scalar";
    case SimdLevel::kSse2: return "Sse2";
    case SimdLevel::kAvx2: return "Avx2";
  }
  return "Unknown";
}

}  // namespace lane_test
