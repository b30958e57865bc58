// The envelope step for a group of lanes, written once for every vector width.
#pragma once

#include <cstdint>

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

// Copies four lanes of the rows (row i holds every lane's value after step i, `stride`
// floats apart) into their blocks, by tiles of four samples where the vector unit can.
// A template of D, as everything here, so that each instruction set keeps its own copy.
template <class D>
void scatter(const float* rows, int32_t stride, float* const* blocks, int32_t count) {
  int32_t i = 0;
#if defined(__SSE__)
  for (; i + 4 <= count; i += 4) {
    __m128 r0 = _mm_loadu_ps(rows + (i + 0) * stride);
    __m128 r1 = _mm_loadu_ps(rows + (i + 1) * stride);
    __m128 r2 = _mm_loadu_ps(rows + (i + 2) * stride);
    __m128 r3 = _mm_loadu_ps(rows + (i + 3) * stride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(blocks[0] + i, r0);
    _mm_storeu_ps(blocks[1] + i, r1);
    _mm_storeu_ps(blocks[2] + i, r2);
    _mm_storeu_ps(blocks[3] + i, r3);
  }
#endif
  for (; i < count; ++i) {
    for (int32_t k = 0; k < 4; ++k) blocks[k][i] = rows[i * stride + k];
  }
}

// Step by step across every lane: the lanes' chains of dependent operations are
// independent of each other, so a whole row of them is in flight at once. Row i of
// `rows` (job.lanes floats) holds the values after step i.
template <class D>
void run_rows(const EnvelopeLaneJob& job, float* rows) {
  const float* previous = job.value;
  for (int32_t i = 0; i < job.count; ++i) {
    float* const row = rows + i * job.lanes;
    for (int32_t lane = 0; lane < job.lanes; lane += D::kWidth) {
      const D value = D::load_floats(previous + lane);
      const D target = D::load(job.target + lane);
      const D coef = D::load(job.coef + lane);
      D::store_floats(row + lane, value + (target - value) * coef);
    }
    previous = row;
  }
  for (int32_t lane = 0; lane < job.lanes; ++lane) job.value[lane] = previous[lane];
}

// D's width divides kLaneGroup.
template <class D>
void run(const EnvelopeLaneJob& job) {
  run_rows<D>(job, job.rows);
  for (int32_t lane = 0; lane < job.lanes; lane += kLaneGroup) {
    scatter<D>(job.rows + lane, job.lanes, job.blocks + lane, job.count);
  }
}

}  // namespace envelope_lane_kernel
