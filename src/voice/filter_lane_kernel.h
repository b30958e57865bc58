// The multimode filter for a group of lanes, written once for every vector width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "voice/lane_kernels.h"
#include "voice/wide_lanes.h"

// V is a vector of V::kWidth doubles with
//   broadcast, load, store (doubles), load_floats, store_floats (V::kWidth floats, in
//   or out of double by the usual conversions), + - * / lane by lane, max and min with
//   the instruction set's rule (the second operand when either is NaN, as maxpd), abs
//   (the sign bit cleared), masks from le and lt, their conjunction `both`,
//   select(mask, if_set, if_clear), and all(mask), whether every lane's mask is set;
// D is WideLanes of some V.
// Each lane does the IEEE operations of MultimodeFilter::process_block in its order, so
// every lane's samples and states come out bit for bit as that filter's would.
namespace filter_lane_kernel {

// MultimodeFilter's constants; filter_lanes.cpp checks that they agree. The kernels'
// translation units see no more of the engine than lane_kernels.h.
inline constexpr double kInputScale = 1.0 / 65536.0;  // table units to the filter's scale
inline constexpr double kOutputScale = 65536.0;
inline constexpr double kStateBound = 10.0;
inline constexpr double kRunawayBound = 1000.0;
inline constexpr double kDenormalGuard = 5e-6;
// A sum of squares of states at most this puts each state within 999.5 of zero, the
// sum's rounding included, so within kRunawayBound.
inline constexpr double kRunawaySquares = 999000.0;
static_assert(kRunawaySquares < kRunawayBound * kRunawayBound);

// fmin(fmax(s, -10), 10): NaN goes to -10, since max answers its second operand then.
template <class D>
[[gnu::always_inline]] inline D bound(D s) {
  return D::min(D::max(s, D::broadcast(-kStateBound)), D::broadcast(kStateBound));
}

// A state whose magnitude is below the guard becomes the positive guard value.
template <class D>
[[gnu::always_inline]] inline D guard(D s) {
  const D value = D::broadcast(kDenormalGuard);
  return D::select(D::lt(D::abs(s), value), value, s);
}

// A sample of one lane is a chain of eight steps, kSteps, each waiting on the one before:
// the division and the cubic make it about 43 cycles long on a recent x86. The lanes of a pass
// come in groups of registers, each group independent of the others. A Pipeline cuts the
// steps into stages at kBound (0 = b0 < b1 < .. < kSteps) and lets group j run its sample
// j stages behind group 0, so that at any time the groups are at different steps: they
// take turns at the divider, and the processor's window holds work that can start soon
// instead of every group waiting at the same step. Pipeline<G, 0, kSteps> is the plain
// loop, every group in step.
inline constexpr int kSteps = 8;

template <class G, int... kBound>
struct Pipeline {
  using Group = G;
  static constexpr int kStages = sizeof...(kBound) - 1;
  static constexpr int kBounds[sizeof...(kBound)] = {kBound...};
  static constexpr int32_t kWidth = G::kWidth * kStages;
  static_assert(kBounds[0] == 0 && kBounds[kStages] == kSteps);
};

// One group's states, its sub-block's coefficients, and what a sample's steps hand on.
template <class G>
struct Lanes {
  G band, low, prev;
  G g, two_qg, denominator;
  G t, v, vv;
};

template <class G>
[[gnu::always_inline]] inline void load_coefficients(Lanes<G>& group, const double* g, G q) {
  group.g = G::load(g);
  const G qg = q + group.g;
  group.two_qg = G::broadcast(2.0) * qg;
  group.denominator = G::broadcast(1.0) + group.g * qg;
}

// The hard bounds and the denormal guards at a sub-block's end.
template <class G>
[[gnu::always_inline]] inline void settle(Lanes<G>& group) {
  group.band = guard(bound(group.band));
  group.low = guard(bound(group.low));
  group.prev = guard(group.prev);
}

// Step kStep of one sample, `at` the group's first lane in it. kMode is 0, 1 or 2 for the
// output copied back, or -1 for none (the block passes unfiltered, the states move).
template <int kStep, int32_t kMode, class G>
[[gnu::always_inline]] inline void step(Lanes<G>& group, float* at, G q) {
  if constexpr (kStep == 0) {
    const G x = G::load_floats(at) * G::broadcast(kInputScale);
    group.t = x + group.prev;
    group.prev = x;
  } else if constexpr (kStep == 1) {
    group.t = group.t - group.two_qg * group.band;
  } else if constexpr (kStep == 2) {
    group.t = group.t - G::broadcast(2.0) * group.low;
  } else if constexpr (kStep == 3) {
    group.t = group.g * group.t;
  } else if constexpr (kStep == 4) {
    group.t = group.t / group.denominator;
  } else if constexpr (kStep == 5) {
    group.v = group.band + group.t;
    const G l = group.low + group.g * (group.v + group.band);
    const G output_scale = G::broadcast(kOutputScale);
    if constexpr (kMode == 0) G::store_floats(at, output_scale * l);
    if constexpr (kMode == 1) G::store_floats(at, output_scale * group.v);
    // prev holds this sample's x until the next sample's first step.
    if constexpr (kMode == 2) G::store_floats(at, output_scale * (group.prev - q * group.v - l));
    group.low = l;
  } else if constexpr (kStep == 6) {
    // Halving by multiplication rounds as the division by 2 does: both round v^2 / 2.
    group.vv = group.v * group.v;
    group.t = group.vv * group.v + group.vv * G::broadcast(0.5);
  } else {
    static_assert(kStep == kSteps - 1);
    group.band = group.v - group.g * group.t;
    // A lane far past its clamp goes back on it at once; the others keep their states.
    // In the working range no lane is, and one test of band^2 + low^2 summed over the
    // parts shows it for all lanes: a rounded sum of squares is at least each square,
    // and NaN fails the test.
    if (!G::sum_at_most(group.band * group.band + group.low * group.low, kRunawaySquares)) {
      const G runaway = G::broadcast(kRunawayBound);
      const auto in_range =
          G::both(G::le(G::abs(group.band), runaway), G::le(G::abs(group.low), runaway));
      group.band = G::select(in_range, group.band, bound(group.band));
      group.low = G::select(in_range, group.low, bound(group.low));
    }
  }
}

template <class P, int kStage, int32_t kMode, class G, int... k>
[[gnu::always_inline]] inline void stage(Lanes<G>& group, float* at, G q,
                                         std::integer_sequence<int, k...>) {
  (step<P::kBounds[kStage] + k, kMode>(group, at, q), ...);
}

template <class P, int kStage, int32_t kMode, class G>
[[gnu::always_inline]] inline void stage(Lanes<G>& group, float* at, G q) {
  stage<P, kStage, kMode>(
      group, at, q, std::make_integer_sequence<int, P::kBounds[kStage + 1] - P::kBounds[kStage]>{});
}

// What a slot holds: in the first sample's pass only that sample's stages (kFill), then
// a sample's and the previous sample's (kFull), and after the last only the previous
// sample's (kDrain).
enum class Phase { kFill, kFull, kDrain };

// Group kGroup's part of slot kSlot: `row` is this sample's first lane of the pass,
// `last_row` the previous sample's. A group whose sub-block ended with the previous
// sample (`switching`) settles and takes the next sub-block's coefficients `g` before it
// starts this one.
template <class P, int kSlot, int kGroup, Phase kPhase, int32_t kMode, class G>
[[gnu::always_inline]] inline void turn(Lanes<G>& group, float* row, float* last_row, G q,
                                        bool switching, const double* g) {
  constexpr int32_t kLane = kGroup * G::kWidth;
  constexpr int kOwn = kSlot - kGroup;
  if constexpr (kOwn >= 0 && kPhase != Phase::kDrain) {
    if constexpr (kOwn == 0) {
      if (switching) {
        settle(group);
        load_coefficients(group, g + kLane, q);
      }
    }
    stage<P, kOwn, kMode>(group, row + kLane, q);
  } else if constexpr (kOwn < 0 && kPhase != Phase::kFill) {
    stage<P, kOwn + P::kStages, kMode>(group, last_row + kLane, q);
  }
}

// Slot s, then group k within it, for j = s * kStages + k.
template <class P, Phase kPhase, int32_t kMode, class G, int... j>
[[gnu::always_inline]] inline void slots(Lanes<G>* groups, float* row, float* last_row, G q,
                                         bool switching, const double* g,
                                         std::integer_sequence<int, j...>) {
  constexpr int kStages = P::kStages;
  (turn<P, j / kStages, j % kStages, kPhase, kMode>(groups[j % kStages], row, last_row, q,
                                                    switching, g),
   ...);
}

template <class P, Phase kPhase, int32_t kMode, class G>
[[gnu::always_inline]] inline void slots(Lanes<G>* groups, float* row, float* last_row, G q,
                                         bool switching, const double* g) {
  slots<P, kPhase, kMode>(groups, row, last_row, q, switching, g,
                          std::make_integer_sequence<int, P::kStages * P::kStages>{});
}

template <class G, int... j>
[[gnu::always_inline]] inline void load_groups(Lanes<G>* groups, const FilterLaneJob& job,
                                               int32_t lane, G q,
                                               std::integer_sequence<int, j...>) {
  ((groups[j].prev = G::load(job.prev_input + lane + j * G::kWidth),
    groups[j].band = G::load(job.band + lane + j * G::kWidth),
    groups[j].low = G::load(job.low + lane + j * G::kWidth),
    load_coefficients(groups[j], job.coefficients + lane + j * G::kWidth, q)),
   ...);
}

template <class G, int... j>
[[gnu::always_inline]] inline void store_groups(Lanes<G>* groups, const FilterLaneJob& job,
                                                int32_t lane, std::integer_sequence<int, j...>) {
  ((settle(groups[j]), G::store(job.prev_input + lane + j * G::kWidth, groups[j].prev),
    G::store(job.band + lane + j * G::kWidth, groups[j].band),
    G::store(job.low + lane + j * G::kWidth, groups[j].low)),
   ...);
}

// Lanes lane .. lane + P::kWidth - 1 through the whole chunk.
template <class P, int32_t kMode>
void run_pass(const FilterLaneJob& job, int32_t lane) {
  using G = typename P::Group;
  using Groups = std::make_integer_sequence<int, P::kStages>;
  // Copies of the job's fields, which the compiler then keeps in registers instead of
  // reading them again after the stores.
  const int32_t stride = job.stride;
  const int32_t count = job.count;
  const int32_t sub_block = job.sub_block;
  const int32_t coefficient_stride = job.coefficient_stride;
  float* const samples = job.samples + lane;
  if (count <= 0) return;
  const G q = G::broadcast(job.q);
  Lanes<G> groups[P::kStages];
  load_groups(groups, job, lane, q, Groups{});
  const double* g = job.coefficients + lane;
  slots<P, Phase::kFill, kMode>(groups, samples, samples, q, false, g);
  for (int32_t i = 1, next_sub_block = sub_block; i < count; ++i) {
    const bool switching = i == next_sub_block;
    if (switching) {
      next_sub_block += sub_block;
      g += coefficient_stride;
    }
    float* const row = samples + i * stride;
    slots<P, Phase::kFull, kMode>(groups, row, row - stride, q, switching, g);
  }
  float* const last_row = samples + (count - 1) * stride;
  slots<P, Phase::kDrain, kMode>(groups, last_row, last_row, q, false, g);
  store_groups(groups, job, lane, Groups{});
}

template <class P>
int32_t run_passes(const FilterLaneJob& job, int32_t lane) {
  for (; lane + P::kWidth <= job.lanes; lane += P::kWidth) {
    switch (job.mode) {
      case 0: run_pass<P, 0>(job, lane); break;
      case 1: run_pass<P, 1>(job, lane); break;
      case 2: run_pass<P, 2>(job, lane); break;
      default: run_pass<P, -1>(job, lane); break;
    }
  }
  return lane;
}

// The lanes' blocks laid out as the chunk, four samples of a lane read at once and
// written out a stride apart, and the filtered chunk laid back out as the blocks. The
// interleaves are templates of a kernel's lane type V, which they do not use otherwise,
// so that each kernel's translation unit has a copy of its own, built for its instruction
// set, and the linker never picks another's.
template <class V>
struct PlainInterleave {
  static void to_chunk(const FilterLaneJob& job) {
    const int32_t stride = job.stride;
    const int32_t count = job.count;
    for (int32_t k = 0; k < stride; ++k) {
      const float* const block = job.blocks + k * job.block_stride;
      float* const to = job.samples + k;
      int32_t i = 0;
      for (; i + 4 <= count; i += 4) {
        float four[4];
        std::copy(block + i, block + i + 4, four);
        to[i * stride] = four[0];
        to[(i + 1) * stride] = four[1];
        to[(i + 2) * stride] = four[2];
        to[(i + 3) * stride] = four[3];
      }
      for (; i < count; ++i) to[i * stride] = block[i];
    }
  }
  static void to_blocks(const FilterLaneJob& job) {
    for (int32_t k = 0; k < job.stride; ++k) {
      float* const block = job.blocks + k * job.block_stride;
      for (int32_t i = 0; i < job.count; ++i) block[i] = job.samples[i * job.stride + k];
    }
  }
};

#if defined(__SSE2__)
// The same four lanes by four samples at a time, each square turned over in registers:
// whole vectors in and out where the plain copy stores one float at a time.
template <class V>
struct Sse2Interleave {
  static void to_chunk(const FilterLaneJob& job) { to_chunk(job, 0, job.count, 0); }
  static void to_blocks(const FilterLaneJob& job) { to_blocks(job, 0, job.count, 0); }

  // Samples first .. end - 1 of the lanes from `lane` (a multiple of four) on.
  static void to_chunk(const FilterLaneJob& job, int32_t first, int32_t end, int32_t lane) {
    move<true>(job, first, end, lane);
  }
  static void to_blocks(const FilterLaneJob& job, int32_t first, int32_t end, int32_t lane) {
    move<false>(job, first, end, lane);
  }

  // The blocks into the chunk (kToChunk) or the chunk back into the blocks: one transpose
  // either way, its rows a block's samples or a sample's lanes.
  template <bool kToChunk>
  [[gnu::always_inline]] static void move(const FilterLaneJob& job, int32_t first, int32_t end,
                                          int32_t lane) {
    // Copies of the job's fields, which the compiler then keeps in registers instead of
    // reading them again after the stores.
    const int32_t stride = job.stride;
    const int32_t block_stride = job.block_stride;
    float* const samples = job.samples;
    float* const blocks = job.blocks;
    int32_t i = first;
    for (; i + 4 <= end; i += 4) {
      for (int32_t k = lane; k < stride; k += 4) {
        float* const in_chunk = samples + i * stride + k;
        float* const in_blocks = blocks + k * block_stride + i;
        if constexpr (kToChunk) {
          turn(in_blocks, block_stride, in_chunk, stride);
        } else {
          turn(in_chunk, stride, in_blocks, block_stride);
        }
      }
    }
    for (; i < end; ++i) {
      for (int32_t k = lane; k < stride; ++k) {
        float& in_chunk = samples[i * stride + k];
        float& in_blocks = blocks[k * block_stride + i];
        if constexpr (kToChunk) {
          in_chunk = in_blocks;
        } else {
          in_blocks = in_chunk;
        }
      }
    }
  }

  // Four rows of four floats, from_stride apart, written out as four columns.
  [[gnu::always_inline]] static void turn(const float* from, int32_t from_stride, float* to,
                                          int32_t to_stride) {
    __m128 a = _mm_loadu_ps(from);
    __m128 b = _mm_loadu_ps(from + from_stride);
    __m128 c = _mm_loadu_ps(from + 2 * from_stride);
    __m128 d = _mm_loadu_ps(from + 3 * from_stride);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(to, a);
    _mm_storeu_ps(to + to_stride, b);
    _mm_storeu_ps(to + 2 * to_stride, c);
    _mm_storeu_ps(to + 3 * to_stride, d);
  }
};
#endif

#if defined(__AVX__)
// Squares of eight lanes by eight samples, with the squares of four for what is left:
// a lane count of 4 or 12, or a chunk that is not a multiple of 8.
template <class V>
struct AvxInterleave {
  static void to_chunk(const FilterLaneJob& job) {
    const int32_t lanes = job.stride / 8 * 8;
    const int32_t samples = job.count / 8 * 8;
    for (int32_t i = 0; i < samples; i += 8) {
      for (int32_t k = 0; k < lanes; k += 8) {
        turn(job.blocks + k * job.block_stride + i, job.block_stride,
             job.samples + i * job.stride + k, job.stride);
      }
    }
    Sse2Interleave<V>::to_chunk(job, 0, samples, lanes);
    Sse2Interleave<V>::to_chunk(job, samples, job.count, 0);
  }
  static void to_blocks(const FilterLaneJob& job) {
    const int32_t lanes = job.stride / 8 * 8;
    const int32_t samples = job.count / 8 * 8;
    for (int32_t i = 0; i < samples; i += 8) {
      for (int32_t k = 0; k < lanes; k += 8) {
        turn(job.samples + i * job.stride + k, job.stride, job.blocks + k * job.block_stride + i,
             job.block_stride);
      }
    }
    Sse2Interleave<V>::to_blocks(job, 0, samples, lanes);
    Sse2Interleave<V>::to_blocks(job, samples, job.count, 0);
  }

  // Eight rows of eight floats, from_stride apart, written out as eight columns.
  [[gnu::always_inline]] static void turn(const float* from, int32_t from_stride, float* to,
                                          int32_t to_stride) {
    const __m256 r0 = _mm256_loadu_ps(from);
    const __m256 r1 = _mm256_loadu_ps(from + from_stride);
    const __m256 r2 = _mm256_loadu_ps(from + 2 * from_stride);
    const __m256 r3 = _mm256_loadu_ps(from + 3 * from_stride);
    const __m256 r4 = _mm256_loadu_ps(from + 4 * from_stride);
    const __m256 r5 = _mm256_loadu_ps(from + 5 * from_stride);
    const __m256 r6 = _mm256_loadu_ps(from + 6 * from_stride);
    const __m256 r7 = _mm256_loadu_ps(from + 7 * from_stride);
    const __m256 p0 = _mm256_unpacklo_ps(r0, r1);
    const __m256 p1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 p2 = _mm256_unpacklo_ps(r2, r3);
    const __m256 p3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 p4 = _mm256_unpacklo_ps(r4, r5);
    const __m256 p5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 p6 = _mm256_unpacklo_ps(r6, r7);
    const __m256 p7 = _mm256_unpackhi_ps(r6, r7);
    // qc: columns c and c + 4 of rows 0 .. 3 in its two halves; qc4 those of rows 4 .. 7.
    const __m256 q0 = _mm256_shuffle_ps(p0, p2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q1 = _mm256_shuffle_ps(p0, p2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q2 = _mm256_shuffle_ps(p1, p3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q3 = _mm256_shuffle_ps(p1, p3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q04 = _mm256_shuffle_ps(p4, p6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q14 = _mm256_shuffle_ps(p4, p6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q24 = _mm256_shuffle_ps(p5, p7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q34 = _mm256_shuffle_ps(p5, p7, _MM_SHUFFLE(3, 2, 3, 2));
    _mm256_storeu_ps(to, _mm256_permute2f128_ps(q0, q04, 0x20));
    _mm256_storeu_ps(to + to_stride, _mm256_permute2f128_ps(q1, q14, 0x20));
    _mm256_storeu_ps(to + 2 * to_stride, _mm256_permute2f128_ps(q2, q24, 0x20));
    _mm256_storeu_ps(to + 3 * to_stride, _mm256_permute2f128_ps(q3, q34, 0x20));
    _mm256_storeu_ps(to + 4 * to_stride, _mm256_permute2f128_ps(q0, q04, 0x31));
    _mm256_storeu_ps(to + 5 * to_stride, _mm256_permute2f128_ps(q1, q14, 0x31));
    _mm256_storeu_ps(to + 6 * to_stride, _mm256_permute2f128_ps(q2, q24, 0x31));
    _mm256_storeu_ps(to + 7 * to_stride, _mm256_permute2f128_ps(q3, q34, 0x31));
  }
};
#endif

// The blocks laid out as the chunk by Interleave, then the lanes through the Pipelines
// Passes in turn, each taking as many as fit of those the ones before left, the rest
// through groups of one Narrow, a V whose width divides kLaneGroup, and the chunk laid
// back out as the blocks.
template <class Narrow, template <class> class Interleave, class... Passes>
void run(const FilterLaneJob& job) {
  Interleave<Narrow>::to_chunk(job);
  int32_t lane = 0;
  ((lane = run_passes<Passes>(job, lane)), ...);
  run_passes<Pipeline<WideLanes<Narrow, 1>, 0, kSteps>>(job, lane);
  Interleave<Narrow>::to_blocks(job);
}

}  // namespace filter_lane_kernel
