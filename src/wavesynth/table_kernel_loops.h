// The table kernels' loops on a lane type, the same for every vector width.
#pragma once

#include <cstdint>

#include "maths/trigonometric.h"
#include "wavesynth/inverse_passes.h"

namespace table_kernel_loops {

// Number is a lane type of the maths templates with load and store of kWidth doubles;
// count is a multiple of its width. One reduction serves both functions, and the reduced
// angle's sine and cosine are maths::generic's. Below 7 pi / 4 the quarter-turn count q is
// 0, 1, 2 or 3, so that sin x is sin r, cos r, -sin r or -cos r and cos x is cos r, -sin r,
// -cos r or sin r: the values that the general quadrant arithmetic gives (a product by
// plus or minus one is a sign flip), picked with fewer operations. Flattened, so that the
// reduced angle's pairs stay in registers instead of passing through memory to a call.
template <class Number>
[[gnu::flatten]] void sines_and_cosines(const double* angle, double* sine, double* cosine,
                                        int32_t count) {
  constexpr int32_t w = Number::kWidth;
  const auto store = [&](int32_t k, const auto& turns, const auto& reduced) {
    const Number s = reduced.sin.hi;
    const Number c = reduced.cos.hi;
    const Number minus_s = -s;
    const Number minus_c = -c;
    const auto q1 = turns.k == 1.0;
    const auto q2 = turns.k == 2.0;
    const auto q3 = turns.k == 3.0;
    Number::store(sine + k, select(q1, c, select(q2, minus_s, select(q3, minus_c, s))));
    Number::store(cosine + k, select(q1, minus_s, select(q2, minus_c, select(q3, s, c))));
  };
  const auto reduce = [&](int32_t k) {
    return maths::generic::reduce_quarter_turns(Number::load(angle + k));
  };
  int32_t k = 0;
  // Four vectors a step, each stage of all four before the next: the reduction and the
  // polynomials are one long chain of dependent operations per vector, and four chains
  // side by side keep the vector units busy where one after the other leaves them waiting
  // (about 1.6 times as fast).
  for (; k + 4 * w <= count; k += 4 * w) {
    const auto turns0 = reduce(k);
    const auto turns1 = reduce(k + w);
    const auto turns2 = reduce(k + 2 * w);
    const auto turns3 = reduce(k + 3 * w);
    const auto reduced0 = maths::generic::sin_cos_reduced(turns0.r);
    const auto reduced1 = maths::generic::sin_cos_reduced(turns1.r);
    const auto reduced2 = maths::generic::sin_cos_reduced(turns2.r);
    const auto reduced3 = maths::generic::sin_cos_reduced(turns3.r);
    store(k, turns0, reduced0);
    store(k + w, turns1, reduced1);
    store(k + 2 * w, turns2, reduced2);
    store(k + 3 * w, turns3, reduced3);
  }
  for (; k < count; k += w) {
    const auto turns = reduce(k);
    store(k, turns, maths::generic::sin_cos_reduced(turns.r));
  }
}

// shift_spectrum() with the shift split into whole bins d and the fraction f, in a lane type
// of inverse_passes.h. Bin d + k takes the upper share of harmonic k - 1, rounded to float,
// and then the lower share of k; the mean lends nothing. No share waits from one bin to the
// next, so that the bins are computed side by side, the last group of each half
// overlapping the one before (it writes the same values again). Harmonic 128 - d's real
// share lands on bin 128, and a sine share there has no slot and is dropped.
template <class V>
void shift_spectrum(const float* spectrum, float* out, int32_t d, float f) {
  constexpr int32_t w = V::kWidth;
  // The bins below the shift's first are the only empty ones.
  for (int32_t i = 1; i <= d; ++i) {
    out[i] = 0.0f;
    out[128 + i] = 0.0f;
  }
  const double c = 1.0 - f;
  const V lower_share = V::broadcast(c);
  const auto bins = [&](int32_t half, int32_t k) {
    const float* harmonic = spectrum + half + k;
    V::store(out + half + d + k, V::load_scaled(harmonic - 1, f) + lower_share * V::load(harmonic));
  };
  // The real half runs to harmonic 128 - d, the sine half to 127 - d.
  for (int32_t half = 0; half <= 128; half += 128) {
    const int32_t last = 128 - d - (half == 0 ? 0 : 1);
    out[half + d + 1] = static_cast<float>(0.0 + c * spectrum[half + 1]);
    int32_t k = 2;
    for (; k + w - 1 <= last; k += w) bins(half, k);
    if (k <= last) bins(half, last - w + 1);
  }
  out[0] = spectrum[0];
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
