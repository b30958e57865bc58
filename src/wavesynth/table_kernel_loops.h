// The table kernels' loops on a lane type, the same for every vector width.
#pragma once

#include <cstdint>

#include "maths/trigonometric.h"
#include "wavesynth/inverse_passes.h"

namespace table_kernel_loops {

// Number is a lane type of the maths templates with load and store of kWidth doubles;
// count is a multiple of its width. One reduction serves both functions.
template <class Number>
void sines_and_cosines(const double* angle, double* sine, double* cosine, int32_t count) {
  for (int32_t k = 0; k < count; k += Number::kWidth) {
    const auto sc = maths::generic::sin_and_cos(Number::load(angle + k));
    Number::store(sine + k, sc.sin);
    Number::store(cosine + k, sc.cos);
  }
}

// The group runs the passes of its first level, which needs the most slots: they cover
// every slot that the group's other levels need, computed as those would.
template <class Slot>
void inverse_frames(const float* in, float* out, float* work, const float* cosine,
                    const int32_t* bit_reverse, int32_t first) {
  inverse_passes::inverse_decimated<Slot>(in, out, work, cosine, bit_reverse, first,
                                          first > 6 ? 6 : first);
}

}  // namespace table_kernel_loops
