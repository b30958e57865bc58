// The vector instruction sets the engine's lane code can run on, and the best one this CPU has.
#pragma once

#include <cstdint>

// Every level gives the same bits: the kernels do the same IEEE operations in the same
// order at every width, with no fused multiply-add but for the exact error of a product.
enum class SimdLevel : int32_t {
  kScalar = 0,  // one lane at a time, plain C++
  kSse2 = 1,    // two doubles per register; every x86 build has it
  kAvx2 = 2,    // four doubles per register; x86-64 only, chosen when the CPU has it
};

// Whether this build has the level's kernels and this CPU can run them.
bool simd_level_available(SimdLevel level);

// The widest available level.
SimdLevel best_simd_level();

// Whether the CPU also fuses a multiply and an add with one rounding (x86-64 only). Code
// may use it only for the exact error of a product, whose bits are those of the split
// product without it, so that no result depends on it.
bool fused_multiply_add_available();
