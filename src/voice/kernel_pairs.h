// The step kernel as pairs of 16-bit numbers, for an exact multiply-add with the step.
#pragma once

#include <climits>
#include <cstdint>

#include "voice/step_kernel.h"

// Entry K of the kernel as the pair (K - 16384, 16384): one multiply-add of 16-bit pairs
// with (d, d) gives K d exactly, and K - 16384 fits 16 bits for every entry.
inline constexpr int32_t kPairSplit = 16384;

struct KernelPair {
  int16_t low;
  int16_t high;
};

constexpr KernelPair kernel_pair(int tap, int phase) {
  return {static_cast<int16_t>(kStepKernel.at(tap, phase) - kPairSplit),
          static_cast<int16_t>(kPairSplit)};
}

constexpr bool kernel_splits_into_pairs() {
  for (const int32_t k : kStepKernel.entries) {
    if (k - kPairSplit < INT16_MIN || k - kPairSplit > INT16_MAX) return false;
  }
  return true;
}
static_assert(kernel_splits_into_pairs());
