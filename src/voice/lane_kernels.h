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
  // Sample i of lane k at samples[i * stride + k], in table units; filtered in place.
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
};

// One block of one table oscillator: the held values and step corrections of count
// samples (at most 32), as TableOscillator renders them, from the state in the job, which
// the kernel leaves as the block ends.
inline constexpr int32_t kOscillatorRing = 16;    // the kernel's taps: output slots ahead
inline constexpr int32_t kOscillatorWindow = 24;  // the widest window's slots, at most
struct OscillatorJob {
  const int16_t* samples;  // the level's table
  int32_t* seed;           // seed[16 + i] receives the held value after sample i, times 256
  // corrections[k] receives the step corrections of output k, for k from 0 to the end
  // of the window of the group the block ends in; room for 32 + kOscillatorWindow.
  int32_t* corrections;
  uint32_t increment;  // 64 .. 2^31 - 1
  uint32_t mask;       // 2^shift - 1
  int32_t shift;       // the index is phase >> shift
  int32_t count;
  uint32_t phase;
  uint32_t last_index;
  int32_t last_value;
};

// out[i] = f(in[i]) for i < count, count a multiple of kLaneGroup: many values of one of
// the engine's functions at once, bit for bit maths::exp or maths::tan of each.
using MathsLaneJob = void (*)(const double* in, double* out, int32_t count);

struct LaneKernels {
  void (*filter)(const FilterLaneJob& job);
  void (*envelope)(const EnvelopeLaneJob& job);
  MathsLaneJob exp;
  MathsLaneJob tan;
  void (*oscillator)(OscillatorJob& job);
};

// The kernels of the given level, or of the best available level below it.
const LaneKernels& lane_kernels(SimdLevel level);

// Each level's kernels, defined in a translation unit of its own.
const LaneKernels& scalar_lane_kernels();
const LaneKernels& sse2_lane_kernels();
const LaneKernels& avx2_lane_kernels();
