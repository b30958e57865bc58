// The envelope step for a group of lanes, written once for every vector width.
#pragma once

#include <cstdint>

#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"

// D is a vector of doubles as filter_lane_kernel.h describes, with round_to_float, the
// double rounded to the nearest float and back.
// Each lane does the IEEE operations of Envelope::render_block in its one stage, so every
// value comes out bit for bit as the envelope's own would.
namespace envelope_lane_kernel {

template <class D>
void run_group(const EnvelopeLaneJob& job, int32_t lane) {
  D value = D::load_floats(job.value + lane);
  const D target = D::load(job.target + lane);
  const D coef = D::load(job.coef + lane);
  float rows[kChunkSize * D::kWidth];  // row i holds the lanes' values after step i
  for (int32_t i = 0; i < job.count; ++i) {
    const D next = D::round_to_float(value + (target - value) * coef);
    // The envelope keeps the value it has once a step no longer moves it, which differs
    // from the step's result only in the sign of a zero.
    value = D::select(D::eq(next, value), value, next);
    D::store_floats(rows + i * D::kWidth, value);
  }
  D::store_floats(job.value + lane, value);
  for (int32_t k = 0; k < D::kWidth; ++k) {
    float* const block = job.blocks[lane + k];
    for (int32_t i = 0; i < job.count; ++i) block[i] = rows[i * D::kWidth + k];
  }
}

// Lanes in groups of D; D's width divides kLaneGroup.
template <class D>
void run(const EnvelopeLaneJob& job) {
  for (int32_t lane = 0; lane < job.lanes; lane += D::kWidth) run_group<D>(job, lane);
}

}  // namespace envelope_lane_kernel
