// The engine's exp and tan_pi over many values at once, written once for every lane type.
#pragma once

#include <cstdint>

#include "maths/exponential.h"
#include "maths/tan_pi.h"
#include "voice/lane_kernels.h"

// N is a lane type of the maths templates (maths/double_helpers.h) with N::kWidth lanes
// and unaligned N::load and N::store of doubles; count is a multiple of N::kWidth. The
// templates do the same IEEE operations in every lane as the double functions do.
namespace maths_lane_kernel {

// out = f(in), four vectors at a time where there are four: each function is a long chain
// of dependent operations, and four independent chains side by side keep the arithmetic
// units busy. Everything is inlined, so that the chains can interleave.
template <class N, class F>
[[gnu::always_inline]] inline void map(F f, const double* in, double* out, int32_t count) {
  constexpr int32_t kStep = 4 * N::kWidth;
  int32_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    const N a = f(N::load(in + i));
    const N b = f(N::load(in + i + N::kWidth));
    const N c = f(N::load(in + i + 2 * N::kWidth));
    const N d = f(N::load(in + i + 3 * N::kWidth));
    N::store(out + i, a);
    N::store(out + i + N::kWidth, b);
    N::store(out + i + 2 * N::kWidth, c);
    N::store(out + i + 3 * N::kWidth, d);
  }
  for (; i < count; i += N::kWidth) N::store(out + i, f(N::load(in + i)));
}

struct Exp {
  template <class N>
  [[gnu::always_inline]] N operator()(N x) const {
    return maths::generic::exp(x);
  }
};

struct TanPi {
  template <class N>
  [[gnu::always_inline]] N operator()(N f) const {
    return maths::generic::tan_pi(f);
  }
};

// tan_pi of four registers: where none of them holds a turn above a quarter, as at
// most cutoffs, the four run straight, with no test between them, and so take fewer
// instructions, which lets more of them overlap.
template <class N>
[[gnu::always_inline]] inline void tan_pi_four(const double* in, double* out) {
  using maths::generic::Folds;
  using maths::generic::tan_pi_of;
  const N a = N::load(in);
  const N b = N::load(in + N::kWidth);
  const N c = N::load(in + 2 * N::kWidth);
  const N d = N::load(in + 3 * N::kWidth);
  const auto a_folded = a > 0.25;
  const auto b_folded = b > 0.25;
  const auto c_folded = c > 0.25;
  const auto d_folded = d > 0.25;
  if (any_lane(a_folded) || any_lane(b_folded) || any_lane(c_folded) || any_lane(d_folded)) {
    map<N>(TanPi{}, in, out, 4 * N::kWidth);
    return;
  }
  N::store(out, tan_pi_of<Folds::kNone>(a, a_folded));
  N::store(out + N::kWidth, tan_pi_of<Folds::kNone>(b, b_folded));
  N::store(out + 2 * N::kWidth, tan_pi_of<Folds::kNone>(c, c_folded));
  N::store(out + 3 * N::kWidth, tan_pi_of<Folds::kNone>(d, d_folded));
}

template <class N>
[[gnu::flatten]] void exp(const double* in, double* out, int32_t count) {
  map<N>(Exp{}, in, out, count);
}

template <class N>
[[gnu::flatten]] void tan_pi(const double* in, double* out, int32_t count) {
  constexpr int32_t kStep = 4 * N::kWidth;
  int32_t i = 0;
  for (; i + kStep <= count; i += kStep) tan_pi_four<N>(in + i, out + i);
  map<N>(TanPi{}, in + i, out + i, count - i);
}

// The exponentials of every row, then the cutoffs, then their tangents: one step at a
// time keeps each pass's chains short enough to run side by side. The tangents four
// vectors at a time, skipped where all four hold the cutoffs their rows have seen, as
// when the cutoffs stay on the floor or the ceiling while the envelope moves.
template <class N>
[[gnu::flatten]] void coefficients(const CoefficientLaneJob& job) {
  const int32_t count = job.rows * kLaneGroup;
  map<N>(Exp{}, job.depth, job.factor, count);
  const N bottom(job.bottom);
  for (int32_t i = 0; i < count; i += N::kWidth) {
    // bounded_cutoff: the floor first, then the ceiling; NaN fails both tests.
    const N top(job.top[i / kLaneGroup]);
    const N cutoff = N(job.base[i / kLaneGroup]) * N::load(job.factor + i);
    N::store(job.cutoff + i, select(cutoff < bottom, bottom, select(cutoff > top, top, cutoff)));
  }
  auto unchanged = [&](int32_t i) {
    return every_lane(N::load(job.cutoff + i) == N(job.seen[i / kLaneGroup]));
  };
  auto kept = [&](int32_t i) { N::store(job.g + i, N(job.kept[i / kLaneGroup])); };
  constexpr int32_t kStep = 4 * N::kWidth;
  int32_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    if (unchanged(i) && unchanged(i + N::kWidth) && unchanged(i + 2 * N::kWidth) &&
        unchanged(i + 3 * N::kWidth)) {
      for (int32_t k = i; k < i + kStep; k += N::kWidth) kept(k);
    } else {
      tan_pi_four<N>(job.cutoff + i, job.g + i);
    }
  }
  for (; i < count; i += N::kWidth) {
    if (unchanged(i)) {
      kept(i);
    } else {
      N::store(job.g + i, maths::generic::tan_pi(N::load(job.cutoff + i)));
    }
  }
}

}  // namespace maths_lane_kernel
