// The kernels that run many voices' filters and envelopes side by side, and one oscillator's
// block loop, one set per vector width.
#pragma once

#include <cstdint>

#include "maths/simd_level.h"

// Every lane count handed to a kernel is a multiple of this, the widest vector's doubles;
// callers pad with spare lanes.
inline constexpr int32_t kLaneGroup = 4;

// One chunk of filter work for a set of lanes. The plain record is all a kernel sees, so
// that the kernels' translation units, built with their own instruction sets, share no
// inline code with the rest of the engine.
struct FilterLaneJob {
  // The lanes' states, kLaneGroup-aligned arrays of `lanes` entries, updated in place.
  double* prev_input;
  double* band;
  double* low;
  // Sample i of lane k comes in at blocks[k * block_stride + i], in table units, for
  // every lane up to the stride, and goes out filtered at samples[i * stride + k] and back
  // in its place in blocks.
  float* blocks;
  int32_t block_stride;
  float* samples;
  int32_t stride;
  int32_t lanes;  // a multiple of kLaneGroup, at most stride
  // g of sub-block s for lane k at coefficients[s * coefficient_stride + k].
  const double* coefficients;
  int32_t coefficient_stride;
  int32_t sub_block;  // samples per coefficient update; the last sub-block may be shorter
  int32_t count;      // samples, at most 32
  double q;           // damping, shared by every lane
  int32_t mode;       // 0 low-pass, 1 band-pass, 2 high-pass, anything else unfiltered
};

// One block of envelope work: every lane runs one stage for the whole block,
// value = float(value + (target - value) * coef) per sample. Every lane starts at a value
// of +0 or above with a target of 0 or above and a coefficient in 0..1, so that each
// step stays at +0 or above, between the value and the target.
struct EnvelopeLaneJob {
  static constexpr int32_t kMaxLanes = 64;

  float* value;          // lanes' values, updated in place
  const double* target;  // the stage's target, 0 for a release
  const double* coef;
  float* const* blocks;  // lane k writes blocks[k][0..count-1]
  float* rows;           // room for count * lanes floats, the kernel's own
  int32_t lanes;         // a multiple of kLaneGroup, at most kMaxLanes
  int32_t count;         // samples, at most 32
  // Bit g set: the blocks of lanes kLaneGroup g .. kLaneGroup g + 3 are read only at
  // every kEnvelopeSparseStep-th sample from 0, and the kernel writes only those.
  uint32_t sparse_groups;
};
static_assert(EnvelopeLaneJob::kMaxLanes / kLaneGroup <= 32);

// A filter reads its envelope only where its cutoff moves, at every sub-block's start.
inline constexpr int32_t kEnvelopeSparseStep = 8;

// One block of one table oscillator: count samples (1 to 32) as TableOscillator renders
// them, from the state, which the kernel moves on to the block's end. The samples go out
// as they are, or, when the job adds, each is added to what out holds at a gain,
// out[i] = float(out[i] + gain * sample) in double: the product is exact for a gain that
// is a float, so the sum is the one rounding.
inline constexpr int32_t kOscillatorRing = 16;  // the kernel's taps: output slots ahead
struct OscillatorState {
  uint32_t phase;       // one table cycle is 2^32
  uint32_t last_index;  // the table index of the held value
  int32_t last_value;   // the held table sample
  // The ring, stored from the slot output next on: entry k is output k samples from now.
  // Each holds a held value times 256 plus the step corrections added since.
  int32_t ring[kOscillatorRing];
};
struct OscillatorJob {
  const int16_t* samples;  // the level's table
  float* out;              // receives out[0..count-1], in table units
  OscillatorState* state;
  double gain;         // when adds
  uint32_t increment;  // 64 .. 2^shift - 1
  int32_t shift;       // 24 .. 31: the index is phase >> shift
  int32_t count;
  // oscillator_kernel::ExactQuotient's multiplier and ceil(log2) of increment >> 6, worked
  // out by the oscillator when its increment changes rather than in every block.
  uint32_t quotient_multiplier;
  int32_t quotient_log2;
  bool adds;
};

// out[i] = f(in[i]) for i < count, count a multiple of kLaneGroup: many values of one of
// the engine's functions at once, bit for bit maths::exp or maths::tan_pi of each.
using MathsLaneJob = void (*)(const double* in, double* out, int32_t count);

// The filter coefficients of voices whose cutoff moves, in rows of kLaneGroup sub-blocks,
// one row per voice: for every k < kLaneGroup * rows, in row r = k / kLaneGroup,
//   factor[k] = exp(depth[k]),
//   cutoff[k] = factor[k] * base[r] held within bottom and top[r], NaN staying NaN, as
//               MultimodeFilter::bounded_cutoff(base[r] * factor[k], top[r]) does,
//   g[k] = tan_pi(cutoff[k]),
// bit for bit the engine's maths, for many voices in one call. seen[r] is a cutoff whose
// tangent kept[r] is known (NaN for none): a kernel may answer kept[r] for a cutoff equal
// to it instead of working out the tangent again, which gives the same bits.
struct CoefficientLaneJob {
  const double* depth;
  const double* base;
  const double* top;
  const double* seen;
  const double* kept;
  double* factor;
  double* cutoff;
  double* g;
  int32_t rows;
  double bottom;
};

struct LaneKernels {
  void (*filter)(const FilterLaneJob& job);
  void (*envelope)(const EnvelopeLaneJob& job);
  MathsLaneJob exp;
  MathsLaneJob tan_pi;
  void (*oscillator)(OscillatorJob& job);
  void (*coefficients)(const CoefficientLaneJob& job);
};

// The kernels of the given level, or of the best available level below it.
const LaneKernels& lane_kernels(SimdLevel level);

// Each level's kernels, defined in a translation unit of its own.
const LaneKernels& scalar_lane_kernels();
const LaneKernels& sse2_lane_kernels();
const LaneKernels& avx2_lane_kernels();
