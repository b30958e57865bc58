// The vector instruction sets the engine's lane code can run on, and the best one this CPU has.
#include "maths/simd_level.h"

bool simd_level_available(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar: return true;
    case SimdLevel::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case SimdLevel::kAvx2:
#if defined(__x86_64__)
      // The CPU's answer, read from what the runtime found when the library loaded; it
      // counts AVX2 only when the operating system saves the wide registers too.
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

SimdLevel best_simd_level() {
  if (simd_level_available(SimdLevel::kAvx2)) return SimdLevel::kAvx2;
  if (simd_level_available(SimdLevel::kSse2)) return SimdLevel::kSse2;
  return SimdLevel::kScalar;
}

bool fused_multiply_add_available() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}
