// The table oscillator's block loop, written once for every form of its correction window.
#pragma once

#include <cstdint>

#include "voice/lane_kernels.h"

// W is a window of step corrections with W::kGroup, the samples per group after which the
// window moves on, and
//   add_step(i, j, d): the 16 taps of the kernel at sub-sample phase j times d, each
//     product shifted right by 4, added to the slots of samples i .. i + 15;
//   next_group(done): the group's W::kGroup complete slots into done, the window on;
//   finish(corrections, count): every slot from the group the block ended in on.
// Every sum is exact integer arithmetic, so every form gives the same corrections.
namespace oscillator_kernel {

// n / divisor for n below 2^31 and a divisor from 1 to 2^31 - 1, exactly, as a product,
// which costs less than an integer division. The reciprocal is raised by one or two units
// in its last place, so that an exact quotient k gives a product of at least k; any other
// quotient lies at least 1 / divisor below the next integer, and the product's errors,
// below 2^-19 / divisor, never reach it.
// A template on the caller's own type (the kernel's window), so that each kernel's
// translation unit keeps its own copy, built with its own instruction set.
template <class Owner>
struct ExactQuotient {
  double reciprocal;

  explicit ExactQuotient(uint32_t divisor)
      : reciprocal(raised(1.0 / static_cast<double>(divisor))) {}

  // r * 2^-52 is exact and lies between one and two units in the last place of r.
  static double raised(double r) { return r + r * 0x1p-52; }

  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(n)) * reciprocal));
  }
};

template <class W>
void play(OscillatorJob& job) {
  const uint32_t increment = job.increment;
  const uint32_t mask = job.mask;
  const int32_t shift = job.shift;
  const ExactQuotient<W> sub_sample(increment >> 6);
  const int16_t* const samples = job.samples;
  int32_t* const seed = job.seed;
  int32_t* const corrections = job.corrections;
  const int32_t count = job.count;
  W window{};
  uint32_t phase = job.phase;
  uint32_t last_index = job.last_index;
  int32_t last_value = job.last_value;
  for (int32_t i = 0; i < count; ++i) {
    phase += increment;
    const uint32_t index = phase >> shift;
    if (index != last_index) {
      const int32_t next = samples[index];
      // Time since the table boundary was crossed, in 64ths of an output sample.
      const uint32_t j = sub_sample(phase & mask) & 63u;
      window.add_step(i, j, (next - last_value) >> 3);
      last_value = next;
      last_index = index;
    }
    seed[i + kOscillatorRing] = last_value * 256;
    if ((i & (W::kGroup - 1)) == W::kGroup - 1)
      window.next_group(corrections + i - (W::kGroup - 1));
  }
  window.finish(corrections, count);
  job.phase = phase;
  job.last_index = last_index;
  job.last_value = last_value;
}

}  // namespace oscillator_kernel
