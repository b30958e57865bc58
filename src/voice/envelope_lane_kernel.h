// The envelope step for a group of lanes, written once for every vector width.
#pragma once

#include <cstdint>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "voice/lane_kernels.h"

// D is a vector of doubles as filter_lane_kernel.h describes.
// Each lane does the IEEE operations of Envelope::render_block in its one stage, so every
// value comes out bit for bit as the envelope's own would, given what EnvelopeLaneJob
// asks of the lanes: then a step that leaves the value equal leaves its bits too, and the
// envelope's own rule of keeping a value that has come to rest needs no test here.
namespace envelope_lane_kernel {

// Copies samples i .. i + 3 of four lanes from the rows (row k holds the lanes' values
// after step k, `stride` floats apart) into their blocks.
// A template of D, as everything here, so that each instruction set keeps its own copy.
// Always inline: a call in the pass's loop would spill every lane's value, target and
// coefficient, all of which a call may clobber.
template <class D>
[[gnu::always_inline]] inline void scatter_tile(const float* rows, int32_t stride,
                                                float* const* blocks, int32_t i) {
#if defined(__SSE__)
  __m128 r0 = _mm_loadu_ps(rows + (i + 0) * stride);
  __m128 r1 = _mm_loadu_ps(rows + (i + 1) * stride);
  __m128 r2 = _mm_loadu_ps(rows + (i + 2) * stride);
  __m128 r3 = _mm_loadu_ps(rows + (i + 3) * stride);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(blocks[0] + i, r0);
  _mm_storeu_ps(blocks[1] + i, r1);
  _mm_storeu_ps(blocks[2] + i, r2);
  _mm_storeu_ps(blocks[3] + i, r3);
#else
  for (int32_t j = i; j < i + 4; ++j) {
    for (int32_t k = 0; k < 4; ++k) blocks[k][j] = rows[j * stride + k];
  }
#endif
}

// The lanes' values rounded to float and back, as storing and loading them would.
template <class D>
D to_float(D x) {
  float f[D::kWidth];
  D::store_floats(f, x);
  return D::load_floats(f);
}

// f(0), f(1) .. f(n - 1): written out for vectors, so that arrays indexed by the argument
// live in registers; a plain loop for lanes one at a time, which the compiler vectorises.
template <class D, int32_t n, class F>
void unrolled(F f) {
  if constexpr (D::kWidth == 1) {
    for (int32_t k = 0; k < n; ++k) f(k);
  } else {
    [&]<int32_t... k>(std::integer_sequence<int32_t, k...>) { (f(k), ...); }
    (std::make_integer_sequence<int32_t, n>{});
  }
}

// kGroups groups of kLaneGroup lanes from lane `first` on, step by step with their values
// held in registers. Each lane is a chain of dependent steps, which is what takes the
// time; the chains of the pass run side by side, and the blocks of every four steps
// done are copied out in their shadow. `rows` has room for count rows of the pass.
template <class D, int32_t kGroups>
void run_pass(const EnvelopeLaneJob& job, int32_t first, float* rows) {
  constexpr int32_t kLanes = kGroups * kLaneGroup;
  constexpr int32_t kVectors = kLanes / D::kWidth;
  D value[kVectors];
  D target[kVectors];
  D coef[kVectors];
  unrolled<D, kVectors>([&](int32_t v) {
    value[v] = D::load_floats(job.value + first + v * D::kWidth);
    target[v] = D::load(job.target + first + v * D::kWidth);
    coef[v] = D::load(job.coef + first + v * D::kWidth);
  });
  float* const* const blocks = job.blocks + first;
  const uint32_t sparse = job.sparse_groups >> (first / kLaneGroup);
  const auto is_sparse = [&](int32_t g) { return (sparse >> g & 1u) != 0; };
  int32_t i = 0;
  for (; i < job.count; ++i) {
    float* const row = rows + i * kLanes;
    unrolled<D, kVectors>([&](int32_t v) {
      const D next = value[v] + (target[v] - value[v]) * coef[v];
      D::store_floats(row + v * D::kWidth, next);
      value[v] = to_float(next);
    });
    // A sparse group's samples go out one by one as they come, a full group's four
    // steps at a time through a transpose.
    if (i % kEnvelopeSparseStep == 0) {
      unrolled<D, kGroups>([&](int32_t g) {
        if (!is_sparse(g)) return;
        for (int32_t k = g * kLaneGroup; k < (g + 1) * kLaneGroup; ++k) blocks[k][i] = row[k];
      });
    }
    if (i % 4 == 3) {
      unrolled<D, kGroups>([&](int32_t g) {
        if (!is_sparse(g))
          scatter_tile<D>(rows + g * kLaneGroup, kLanes, blocks + g * kLaneGroup, i - 3);
      });
    }
  }
  for (int32_t j = i / 4 * 4; j < i; ++j) {
    for (int32_t k = 0; k < kLanes; ++k) {
      if (!is_sparse(k / kLaneGroup)) blocks[k][j] = rows[j * kLanes + k];
    }
  }
  unrolled<D, kVectors>(
      [&](int32_t v) { D::store_floats(job.value + first + v * D::kWidth, value[v]); });
}

// Every lane of the job in as few passes of at most kPassGroups groups as it takes, the
// groups shared out evenly among them: each pass waits on its chains' 32 steps however
// few lanes it has, and more lanes side by side keep the vector unit busy meanwhile, up
// to where their values no longer stay in registers. D's width divides kLaneGroup.
template <class D, int32_t kPassGroups>
void run(const EnvelopeLaneJob& job) {
  const int32_t groups = job.lanes / kLaneGroup;
  const int32_t passes = (groups + kPassGroups - 1) / kPassGroups;
  for (int32_t g = 0, p = 0; g < groups; ++p) {
    // Passes p .. passes - 1 share the groups from g on.
    const int32_t left = passes - p;
    const int32_t pass = (groups - g + left - 1) / left;
    const int32_t first = g * kLaneGroup;
    float* const rows = job.rows + first * job.count;
    // The pass of `pass` groups, among those of 1 .. kPassGroups groups.
    [&]<int32_t... k>(std::integer_sequence<int32_t, k...>) {
      ((pass == k + 1 ? run_pass<D, k + 1>(job, first, rows) : void()), ...);
    }
    (std::make_integer_sequence<int32_t, kPassGroups>{});
    g += pass;
  }
}

}  // namespace envelope_lane_kernel
