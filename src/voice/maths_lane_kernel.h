// The engine's exp and tan over many values at once, written once for every lane type.
#pragma once

#include <cstdint>

#include "maths/exponential.h"
#include "maths/trigonometric.h"

// N is a lane type of the maths templates (maths/double_helpers.h) with N::kWidth lanes
// and unaligned N::load and N::store of doubles; count is a multiple of N::kWidth. The
// templates do the same IEEE operations in every lane as the double functions do.
namespace maths_lane_kernel {

template <class N>
void exp(const double* in, double* out, int32_t count) {
  for (int32_t i = 0; i < count; i += N::kWidth)
    N::store(out + i, maths::generic::exp(N::load(in + i)));
}

template <class N>
void tan(const double* in, double* out, int32_t count) {
  for (int32_t i = 0; i < count; i += N::kWidth)
    N::store(out + i, maths::generic::tan(N::load(in + i)));
}

}  // namespace maths_lane_kernel
