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

// The tangents of in[0 .. count) into out in two passes: the parts of every value first,
// then every quotient. Each half of tan_pi is a chain half as long, so that twice as many
// are under way at once. The parts go four registers at a time, and where none of the
// four holds a turn above a quarter, as at most cutoffs, the four run straight, without
// the fold tests and selects. handled(i, n) may answer values i .. i + n - 1 itself (n is
// four registers, or one at the end) and say so, and then they are skipped.
template <class N, class Handled>
[[gnu::always_inline]] inline void tangents(const double* in, double* out, int32_t count,
                                            Handled handled) {
  using maths::generic::Folds;
  using maths::generic::TanPiParts;
  constexpr int32_t kStep = 4 * N::kWidth;
  // Values per round of the two passes: the parts of 64 take 2 KB.
  constexpr int32_t kRound = 64;
  static_assert(kRound % kStep == 0 && kRound / N::kWidth <= 64);
  double parts[4][kRound];
  auto keep = [&](int32_t at, const TanPiParts<N>& p) {
    N::store(parts[0] + at, p.num_hi);
    N::store(parts[1] + at, p.num_lo);
    N::store(parts[2] + at, p.den_hi);
    N::store(parts[3] + at, p.den_lo);
  };
  for (int32_t first = 0; first < count; first += kRound) {
    const int32_t end = count - first < kRound ? count : first + kRound;
    uint64_t due = 0;  // bit v: register v of the round has its parts waiting
    int32_t i = first;
    for (; i + kStep <= end; i += kStep) {
      if (handled(i, kStep)) continue;
      const int32_t at = i - first;
      const N a = N::load(in + i);
      const N b = N::load(in + i + N::kWidth);
      const N c = N::load(in + i + 2 * N::kWidth);
      const N d = N::load(in + i + 3 * N::kWidth);
      const auto a_folded = a > 0.25;
      const auto b_folded = b > 0.25;
      const auto c_folded = c > 0.25;
      const auto d_folded = d > 0.25;
      if (any_lane(a_folded) || any_lane(b_folded) || any_lane(c_folded) ||
          any_lane(d_folded)) {
        keep(at, maths::generic::tan_pi_parts(a));
        keep(at + N::kWidth, maths::generic::tan_pi_parts(b));
        keep(at + 2 * N::kWidth, maths::generic::tan_pi_parts(c));
        keep(at + 3 * N::kWidth, maths::generic::tan_pi_parts(d));
      } else {
        keep(at, maths::generic::tan_pi_parts<Folds::kNone>(a, a_folded));
        keep(at + N::kWidth, maths::generic::tan_pi_parts<Folds::kNone>(b, b_folded));
        keep(at + 2 * N::kWidth, maths::generic::tan_pi_parts<Folds::kNone>(c, c_folded));
        keep(at + 3 * N::kWidth, maths::generic::tan_pi_parts<Folds::kNone>(d, d_folded));
      }
      due |= uint64_t{0xf} << (at / N::kWidth);
    }
    for (; i < end; i += N::kWidth) {
      if (handled(i, N::kWidth)) continue;
      keep(i - first, maths::generic::tan_pi_parts(N::load(in + i)));
      due |= uint64_t{1} << ((i - first) / N::kWidth);
    }
    for (int32_t at = 0; at < end - first; at += N::kWidth) {
      if ((due >> (at / N::kWidth) & 1) == 0) continue;
      const TanPiParts<N> p{N::load(parts[0] + at), N::load(parts[1] + at),
                            N::load(parts[2] + at), N::load(parts[3] + at)};
      N::store(out + first + at, maths::generic::tan_pi_quotient(p));
    }
  }
}

template <class N>
[[gnu::flatten]] void exp(const double* in, double* out, int32_t count) {
  map<N>(Exp{}, in, out, count);
}

template <class N>
[[gnu::flatten]] void tan_pi(const double* in, double* out, int32_t count) {
  tangents<N>(in, out, count, [](int32_t, int32_t) { return false; });
}

// The exponentials of every row, then the cutoffs, then their tangents: one step at a
// time keeps each pass's chains short enough to run side by side. The tangents are
// skipped four registers at a time where all four hold the cutoffs their rows have seen,
// as when the cutoffs stay on the floor or the ceiling while the envelope moves.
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
  tangents<N>(job.cutoff, job.g, count, [&](int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; k += N::kWidth) {
      if (!every_lane(N::load(job.cutoff + k) == N(job.seen[k / kLaneGroup]))) return false;
    }
    for (int32_t k = i; k < i + n; k += N::kWidth) N::store(job.g + k, N(job.kept[k / kLaneGroup]));
    return true;
  });
}

}  // namespace maths_lane_kernel
