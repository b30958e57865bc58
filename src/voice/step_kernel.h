// The band-limited step that replaces every change of an oscillator's held value.
#pragma once

#include <cstdint>

inline constexpr int kKernelTaps = 16;
inline constexpr int kKernelPhases = 64;  // sub-sample positions of a step, 64ths of a sample

// A unit step in Q15 (32768 is one whole step): entry [t][j] sits at t * 64 + j and is the
// step's value t + (j + 1) / 64 - 8 samples from its centre. Pre-ringing before the
// midpoint [7][63] = 16384, overshoot after it, and 32768 at the last entry.
struct StepKernel {
  int32_t entries[kKernelTaps * kKernelPhases];

  constexpr int32_t at(int tap, int phase) const { return entries[tap * kKernelPhases + phase]; }
};

// The entries, written by tools/gen_step_kernel.py: inline constexpr StepKernel kStepKernel.
#include "voice/step_kernel_table.inc"
