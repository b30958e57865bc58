// The table oscillator's block loop, written once for every form of its correction window.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"

// W is a window of step corrections with W::kGroup, the samples per group after which the
// window moves on, and
//   add_step(b, j, d): the 16 taps of the kernel at sub-sample phase j times d, each
//     product shifted right by 4, added to the slots of samples i .. i + 15 for the
//     sample i at place b (0 .. kGroup - 1) of the present group;
//   next_group(seed, out): the group's W::kGroup complete slots plus the held values
//     seed[0 .. kGroup - 1], shifted right by 8, as floats into out; the window on;
//   store(slots): the window's W::kWindowSlots slots into slots.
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

  explicit ExactQuotient(uint32_t divisor) : reciprocal(reciprocal_of(divisor)) {}
  // One whose reciprocal_of was worked out before.
  static ExactQuotient from_reciprocal(double r) { return ExactQuotient(r, 0); }

  static double reciprocal_of(uint32_t divisor) {
    return raised(1.0 / static_cast<double>(divisor));
  }

  // r * 2^-52 is exact and lies between one and two units in the last place of r.
  static double raised(double r) { return r + r * 0x1p-52; }

  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(n)) * reciprocal));
  }

 private:
  ExactQuotient(double r, int) : reciprocal(r) {}
};

// The block loop's state, one sample at a time. Locals of play, so that they stay in
// registers.
template <class W>
struct Player {
  const uint32_t increment;
  const uint32_t mask;
  const int32_t shift;
  const ExactQuotient<W> sub_sample;
  const int16_t* const samples;
  int32_t* const seed;
  W window;
  uint32_t phase;
  uint32_t last_index;
  int32_t last_value;

  // Sample i, at place b of its group.
  [[gnu::always_inline]] void sample(int32_t i, int32_t b) {
    phase += increment;
    const uint32_t index = phase >> shift;
    if (index != last_index) {
      const int32_t next = samples[index];
      // Time since the table boundary was crossed, in 64ths of an output sample.
      const uint32_t j = sub_sample(phase & mask) & 63u;
      window.add_step(b, j, (next - last_value) >> 3);
      last_value = next;
      last_index = index;
    }
    seed[i + kOscillatorRing] = last_value * 256;
  }
};

template <class W>
void play(OscillatorJob& job) {
  constexpr int32_t kGroup = W::kGroup;
  OscillatorState& state = *job.state;
  // The ring unrolled for the block: seed[k] is the held value times 256 for output k from
  // the block's start, with the old ring's entries for the first 16; step corrections
  // accumulate apart in the window. Every sum is exact.
  int32_t seed[kChunkSize + kOscillatorRing];
  std::memcpy(seed, state.ring, sizeof state.ring);
  Player<W> p{job.increment,
              job.mask,
              job.shift,
              ExactQuotient<W>::from_reciprocal(job.reciprocal),
              job.samples,
              seed,
              W{},
              state.phase,
              state.last_index,
              state.last_value};
  float* const out = job.out;
  const int32_t count = job.count;
  int32_t i = 0;
  // Whole groups with the place in the group spelt out, so that each sample's kernel row
  // offset is a constant.
  for (; i + kGroup <= count; i += kGroup) {
    [&]<int... b>(std::integer_sequence<int, b...>) { (p.sample(i + b, b), ...); }
    (std::make_integer_sequence<int, kGroup>{});
    p.window.next_group(seed + i, out + i);
  }
  for (; i < count; ++i) p.sample(i, i & (kGroup - 1));
  // The samples of the group the block ends in, and the ring from the block's end on.
  int32_t slots[W::kWindowSlots];
  p.window.store(slots);
  const int32_t group = count / kGroup * kGroup;
  for (int32_t k = group; k < count; ++k)
    out[k] = static_cast<float>((seed[k] + slots[k - group]) >> 8);
  for (int32_t k = 0; k < kOscillatorRing; ++k)
    state.ring[k] = seed[count + k] + slots[count - group + k];
  state.phase = p.phase;
  state.last_index = p.last_index;
  state.last_value = p.last_value;
}

}  // namespace oscillator_kernel
