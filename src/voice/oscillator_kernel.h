// The table oscillator's block loop, written once for every form of its correction window.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"

// W is a window on the ring's slots from the present group of W::kGroup samples on, W::kGroup
// samples per group after which the window moves on, W::kPhaseScale, and
//   W(ring, held): the ring's 16 entries as the first slots, the later ones holding held;
//   add_step(b, j, d, next): for the sample i at place b (0 .. kGroup - 1) of the group,
//     the 16 taps of the kernel at sub-sample phase j >> kPhaseScale (j's other bits are 0)
//     times d, each product shifted right by 4, added to the slots of samples i .. i + 15,
//     and the slots from sample i + 16 on, which held the old held value, holding next;
//     d is (next - held) >> 11, which a window may as well work out itself;
//   next_group(out, held, output): the group's W::kGroup complete slots, shifted right by
//     8, into out as output puts them (Writes or Adds); the window on, its new slots
//     holding held;
//   store(slots): the window's W::kWindowSlots slots into slots;
//   store_ring(ring): the window's first 16 slots into ring, the way W(ring, held) reads
//     them, so that the next block's loads find the stores they read whole.
// Every sum is exact integer arithmetic, so every form gives the same slots.
namespace oscillator_kernel {

// How a sample, a slot shifted right by 8, goes into the block: as it is, or added at a
// gain in double. Both are exact conversions of the sample (below 2^24 in magnitude), so
// the one rounding of an add is that of its sum. Templates on the caller's own type, as
// ExactQuotient below.
template <class Owner>
struct Writes {
  void operator()(float& to, int32_t sample) const { to = static_cast<float>(sample); }
};
template <class Owner>
struct Adds {
  double gain;
  void operator()(float& to, int32_t sample) const { to = static_cast<float>(to + gain * sample); }
};

// The quotient of a phase's fraction, x = n * 2^spare below 2^32 (the phase's bits below
// its table index, moved to the top), by divisor * 2^spare, that is n / divisor, for a
// divisor from 1 to 2^(26 - spare) - 1 (increment >> 6 for an increment below one table
// sample) and spare from 1 to 8: exactly, as a product, which costs less than an integer
// division. With l = ceil(log2 divisor) and the multiplier m = ceil(2^(31 + l) / divisor),
// which lies below 2^32, n / divisor rounded down is n m / 2^(31 + l) rounded down for
// every n below 2^31 (Granlund and Montgomery, 1994: m divisor exceeds 2^(31 + l) by less
// than divisor, at most 2^l), and so x m / 2^(32 + s) rounded down, s = l + spare - 1, the
// product fitting 64 bits. The block loop needs the quotient mod 64 only: the product by
// m 2^(25 - s) modulo 2^64, one multiplication, holds those bits from bit 57 on.
// A template on the caller's own type (the kernel's window), so that each kernel's
// translation unit keeps its own copy, built with its own instruction set.
template <class Owner>
struct ExactQuotient {
  uint32_t multiplier;
  int32_t shift;    // s, 0 .. 25
  uint64_t lifted;  // m 2^(25 - s)

  ExactQuotient(uint32_t divisor, int32_t spare)
      : ExactQuotient(multiplier_of(divisor), log2_ceiling(divisor), spare) {}
  ExactQuotient(uint32_t m, int32_t l, int32_t spare)
      : multiplier(m), shift(l + spare - 1), lifted(uint64_t{m} << (25 - shift)) {}

  static int32_t log2_ceiling(uint32_t divisor) {
    return static_cast<int32_t>(std::bit_width(divisor - 1u));
  }
  static uint32_t multiplier_of(uint32_t divisor) {
    const uint64_t power = uint64_t{1} << (31 + log2_ceiling(divisor));
    return static_cast<uint32_t>((power + divisor - 1u) / divisor);
  }

  uint32_t operator()(uint32_t x) const {
    return static_cast<uint32_t>((uint64_t{x} * multiplier) >> 32) >> shift;
  }

  // (the quotient mod 64) * 2^k, k up to 7.
  template <int k>
  uint32_t sixty_fourths(uint32_t x) const {
    static_assert(k >= 0 && k <= 7);
    return static_cast<uint32_t>((uint64_t{x} * lifted) >> (57 - k)) & (63u << k);
  }
};

// For a step at place b of a vector window's group of kGroup samples, the lanes of its
// last register from b on: the slots 16 samples and more after the step, which take the
// new held value. Constant data, one register a row, worked out at compile time only.
template <int32_t kGroup>
struct HeldLanes {
  alignas(4 * kGroup) int32_t from[kGroup][kGroup];
};

template <int32_t kGroup>
consteval HeldLanes<kGroup> make_held_lanes() {
  HeldLanes<kGroup> lanes{};
  for (int b = 0; b < kGroup; ++b) {
    for (int k = b; k < kGroup; ++k) lanes.from[b][k] = -1;
  }
  return lanes;
}

template <int32_t kGroup>
inline constexpr HeldLanes<kGroup> kHeldLanes = make_held_lanes<kGroup>();

// The block loop's state, one sample at a time. Locals of play, so that they stay in
// registers. The phase is kept as its table index and its fraction, the bits below the
// index moved to the top of 32: as the increment is below one table sample, the index
// moves on by one exactly when adding the increment's fraction carries out of 32 bits.
template <class W>
struct Player {
  const uint32_t step;        // the increment's fraction
  const uint32_t index_mask;  // one below the table's length
  const ExactQuotient<W> sub_sample;
  const int16_t* const samples;
  W window;
  uint32_t fraction;
  uint32_t index;
  int32_t held;  // the held table sample times 256, as the ring holds it

  // The sample at place b of its group, once the index is the held value's, as it is from
  // the block's second sample on. The add's own carry: with a compare after the add the
  // compiler is free to keep the fraction as several sums of multiples of the step. A step
  // is laid out as the likely way: each level plays an increment of half a table sample or
  // more, all but the slowest notes on level 0.
  [[gnu::always_inline]] void sample(int32_t b) {
    if (__builtin_add_overflow(fraction, step, &fraction)) [[likely]] {
      index = (index + 1) & index_mask;
      take_step(b);
    }
  }

  // The block's first sample, which steps wherever its index differs from that of the held
  // value: after a change of level the held value's index can be any other.
  void first_sample(uint32_t last_index) {
    fraction += step;
    if (fraction < step) index = (index + 1) & index_mask;
    if (index != last_index) take_step(0);
  }

  [[gnu::always_inline]] void take_step(int32_t b) {
    const int32_t next = samples[index] * 256;
    // Time since the table boundary was crossed, in 64ths of an output sample.
    const uint32_t j = sub_sample.template sixty_fourths<W::kPhaseScale>(fraction);
    // The step in table units shifted right by 3: both are multiples of 256.
    window.add_step(b, j, (next - held) >> 11, next);
    held = next;
  }
};

template <class W, class Output>
void play(OscillatorJob& job, Output output) {
  constexpr int32_t kGroup = W::kGroup;
  OscillatorState& state = *job.state;
  const int32_t count = job.count;
  if (count <= 0) return;
  const int32_t shift = job.shift;
  const int32_t spare = 32 - shift;
  const int32_t held = state.last_value * 256;
  Player<W> p{job.increment << spare,
              (uint32_t{1} << spare) - 1u,
              ExactQuotient<W>(job.quotient_multiplier, job.quotient_log2, spare),
              job.samples,
              W(state.ring, held),
              state.phase << spare,
              state.phase >> shift,
              held};
  float* const out = job.out;
  p.first_sample(state.last_index);
  // Whole groups with the place in the group spelt out, so that each sample's kernel row
  // offset is a constant; the first group's first sample is the one played above. One
  // copy of the group's code for every group keeps the loop small.
  int32_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    if (i != 0) p.sample(0);
    [&]<int... b>(std::integer_sequence<int, b...>) { (p.sample(b + 1), ...); }
    (std::make_integer_sequence<int, kGroup - 1>{});
    p.window.next_group(out + i, p.held, output);
  }
  // The rest of the block; with no whole group, from its second sample on.
  if (i == 0) i = 1;
  for (; i < count; ++i) p.sample(i & (kGroup - 1));
  // The samples of the group the block ends in, and the ring from the block's end on.
  const int32_t group = count / kGroup * kGroup;
  if (group == count) {
    p.window.store_ring(state.ring);
  } else {
    int32_t slots[W::kWindowSlots];
    p.window.store(slots);
    for (int32_t k = group; k < count; ++k) output(out[k], slots[k - group] >> 8);
    std::memcpy(state.ring, slots + (count - group), sizeof state.ring);
  }
  state.phase = (p.index << shift) | (p.fraction >> spare);
  state.last_index = p.index;
  state.last_value = p.held >> 8;
}

// The job's block, written or added.
template <class W>
void run(OscillatorJob& job) {
  if (job.adds) {
    play<W>(job, Adds<W>{job.gain});
  } else {
    play<W>(job, Writes<W>{});
  }
}

}  // namespace oscillator_kernel
