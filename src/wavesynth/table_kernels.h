// The table build's vector work, one set of kernels per vector width, chosen at run time.
#pragma once

#include <cstdint>

#include "maths/simd_level.h"

// The most levels whose inverse transforms a kernel runs side by side: the four doubles of
// an AVX2 register.
inline constexpr int32_t kMostLevelLanes = 4;

// The most levels that run alone, each transform within its own spectrum: from level 3 on a
// level's 32 points are two blocks of 16, too few for four lanes.
inline constexpr int32_t kMostLevelsAlone = 3;

// The twiddles of the transform's passes of sizes 16 to 256 as doubles, in order of k:
// C_k = cos(2 pi k / n) at cos[offset(n) + k] and S_k = sin(2 pi k / n) at sin[offset(n) + k]
// for k < n / 4, each the float of RealFft's quarter-cycle table (S_0, which no pass reads,
// is 0); and that table itself.
struct TransformTwiddles {
  static constexpr int32_t kEntries = 124;
  static constexpr int32_t offset(int32_t n) { return n / 4 - 4; }

  // Plain arrays: the AVX2 kernels must call no shared inline code, not even an accessor.
  double cos[kEntries];
  double sin[kEntries];
  const float* quarter_cosine;

  explicit TransformTwiddles(const float* quarter_cosine);
};

// Every kernel gives the bits of the scalar one: the same IEEE double operations in the
// same order in each lane.
struct TableKernels {
  // sine[k] = maths::sin(angle[k]) and cosine[k] = maths::cos(angle[k]) for k < count,
  // count a multiple of kMostLevelLanes, each angle in [0, 7 pi / 4) as the turns' are.
  void (*sines_and_cosines)(const double* angle, double* sine, double* cosine, int32_t count);
  // Harmonic k of a packed spectrum (RealFft) turned by the angle whose cosine and sine
  // are cosine[k] and sine[k] and scaled by amplitude[k], into out, for k = 1 .. 127; the
  // mean and bin 128 stay. The spectra are distinct arrays.
  void (*turn)(const float* spectrum, float* out, const double* cosine, const double* sine,
               const double* amplitude);
  // shift_spectrum() of spectrum into out (distinct arrays), the shift split into whole
  // bins (0..15) and the fraction lent to the bin above.
  void (*shift_spectrum)(const float* spectrum, float* out, int32_t whole, float fraction);
  // The samples of levels first .. first + level_lanes - 1 together, from their frames: a
  // frame holds a level's spectrum as the first f = min(first, 6) passes of the inverse leave
  // it, in 256 >> f slots (band_limit() gives it), slot s of lane l at in[s * level_lanes + l].
  // Sample j of lane l lands at out[(j << (first + l - f)) * level_lanes + l], as
  // RealFft::inverse_decimated gives it. In, out and work are distinct arrays of 256 *
  // level_lanes floats; in is only read.
  void (*inverse_frames)(const float* in, float* out, float* work, const float* cosine,
                         const int32_t* bit_reverse, int32_t first);
  // The samples of one level below kMostLevelsAlone in order, y[j] its sample j, from its
  // frame alone (stride 1). X, y and work (512 floats) distinct, X only read.
  void (*inverse_level)(const float* X, float* y, float* work, const TransformTwiddles& twiddles,
                        int32_t level);
  // RealFft::forward and RealFft::inverse: input, output and work (512 floats) distinct,
  // the input only read.
  void (*forward)(const float* x, float* X, float* work, const TransformTwiddles& twiddles);
  void (*inverse)(const float* X, float* y, float* work, const TransformTwiddles& twiddles);
  // The wave reads itself as a lookup table: sample i of value v picks position
  // 128 + v m of the same cycle, interpolated linearly and wrapped round, into b[i]; a and
  // b are distinct arrays of 256 floats, each |v m| far below 2^30.
  void (*self_lookup)(const float* a, float* b, double m);
  // out[j] = to_table_sample(in[j]) for j < count, count a multiple of 8.
  void (*store_samples)(const float* in, int16_t* out, int32_t count);
  int32_t level_lanes;  // 1, 2 or 4
  // Levels 0 .. levels_alone - 1 (at most kMostLevelsAlone) run one by one through
  // inverse_level, whose transform works within one spectrum; the others in groups of
  // level_lanes from there, the last group's spare lanes empty. A group runs the passes of
  // its first level in every lane, so the longest levels gain most from running alone, and
  // their samples come out in order.
  int32_t levels_alone;
};

// The kernels of the given level, or of the widest available one below it. The AVX2
// kernels also need fused multiply-add (fused_multiply_add_available()).
const TableKernels& table_kernels(SimdLevel level);

// Each level's kernels; the AVX2 ones are defined in a translation unit of their own.
const TableKernels& scalar_table_kernels();
const TableKernels& sse2_table_kernels();
const TableKernels& avx2_table_kernels();
