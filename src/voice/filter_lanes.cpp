// The filters of up to 16 voices run side by side, each lane bit for bit a MultimodeFilter.
#include "voice/filter_lanes.h"

#include <algorithm>

#include "voice/filter_lane_kernel.h"
#include "voice/voice.h"

static_assert(FilterLanes::kSubBlock == Voice::kFilterStep);
static_assert(filter_lane_kernel::kStateBound == MultimodeFilter::kStateBound);
static_assert(filter_lane_kernel::kRunawayBound == MultimodeFilter::kRunawayBound);
static_assert(filter_lane_kernel::kDenormalGuard == MultimodeFilter::kDenormalGuard);
static_assert(FilterLanes::kMaxLanes % kLaneGroup == 0);

FilterLanes::FilterLanes(SimdLevel level) : kernels_(&lane_kernels(level)) {}

void FilterLanes::set_lane_count(int32_t count) {
  lane_count_ = std::clamp(count, int32_t{0}, kMaxLanes);
  stride_ = (lane_count_ + kLaneGroup - 1) / kLaneGroup * kLaneGroup;
  // Spare lanes start from rest and filter zeros, so they never hold stale or NaN values.
  for (int32_t k = lane_count_; k < stride_; ++k) {
    prev_input_[k] = band_[k] = low_[k] = 0.0;
    for (int32_t s = 0; s < kSubBlocks; ++s) coefficients_[s][k] = 0.0;
  }
}

void FilterLanes::load(int32_t lane, const MultimodeFilter::State& s) {
  prev_input_[lane] = s.prev_input;
  band_[lane] = s.band;
  low_[lane] = s.low;
}

MultimodeFilter::State FilterLanes::state(int32_t lane) const {
  return {prev_input_[lane], band_[lane], low_[lane]};
}

void FilterLanes::put(int32_t lane, const float* block, int32_t count) {
  for (int32_t i = 0; i < count; ++i) samples_[i * stride_ + lane] = block[i];
}

void FilterLanes::take(int32_t lane, float* block, int32_t count) const {
  for (int32_t i = 0; i < count; ++i) block[i] = samples_[i * stride_ + lane];
}

void FilterLanes::process(int32_t count, double q, int32_t mode) {
  if (stride_ == 0 || count <= 0) return;
  // Spare lanes filter zeros, whatever they produced last time.
  for (int32_t i = 0; i < count; ++i) {
    std::fill(samples_ + i * stride_ + lane_count_, samples_ + (i + 1) * stride_, 0.0f);
  }
  const FilterLaneJob job{prev_input_, band_,         low_,      samples_, stride_, stride_,
                          coefficients_[0], kMaxLanes, kSubBlock, std::min(count, kChunkSize),
                          q,                mode};
  kernels_->filter(job);
}
