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

void FilterLanes::load_cutoff(int32_t lane, const MultimodeFilter& filter, const float* env) {
  base_cutoff_[lane] = filter.base_cutoff();
  max_cutoff_[lane] = filter.max_cutoff();
  env_amount_[lane] = filter.env_amount();
  for (int32_t sub = 0; sub < kSubBlocks; ++sub) env_[lane][sub] = env[sub * kSubBlock];
  memory_[lane] = filter.coefficient_memory();
}

void FilterLanes::work_out_coefficients(int32_t count) {
  const int32_t subs = (std::clamp(count, int32_t{0}, kChunkSize) + kSubBlock - 1) / kSubBlock;
  // Runs `kernel` over the listed arguments, padded to whole groups with zeros.
  auto run = [&](MathsLaneJob kernel, int32_t listed) {
    const int32_t padded = (listed + kLaneGroup - 1) / kLaneGroup * kLaneGroup;
    std::fill(arguments_ + listed, arguments_ + padded, 0.0);
    if (padded > 0) kernel(arguments_, values_, padded);
  };
  // Each filter works out its exponential only when the envelope's depth moves, and its
  // tangent only when the cutoff does, each time from what the sub-block before left:
  // the same here, sub-block by sub-block, with the new values listed as they arise.
  int32_t listed = 0;
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    double seen = memory_[lane].depth_seen;
    int8_t source = -1;  // the memory's own factor
    for (int32_t sub = 0; sub < subs; ++sub) {
      const double depth = env_amount_[lane] * env_[lane][sub];
      if (depth != seen) {
        arguments_[listed] = depth;
        source = static_cast<int8_t>(listed++);
        seen = depth;
      }
      source_[lane][sub] = source;
    }
    memory_[lane].depth_seen = seen;
  }
  run(kernels_->exp, listed);
  // The cutoffs, and the tangents they ask for; the exponentials' values are read before
  // the list takes the tangents' arguments.
  double cutoffs[kMaxLanes][kSubBlocks];
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    for (int32_t sub = 0; sub < subs; ++sub) {
      const int8_t source = source_[lane][sub];
      const double factor = source < 0 ? memory_[lane].env_factor : values_[source];
      cutoffs[lane][sub] =
          MultimodeFilter::bounded_cutoff(base_cutoff_[lane] * factor, max_cutoff_[lane]);
      if (sub == subs - 1) memory_[lane].env_factor = factor;
    }
  }
  listed = 0;
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    double seen = memory_[lane].cutoff_seen;
    int8_t source = -1;  // the memory's own tangent
    for (int32_t sub = 0; sub < subs; ++sub) {
      const double f = cutoffs[lane][sub];
      if (f != seen) {
        arguments_[listed] = MultimodeFilter::kPi * f;
        source = static_cast<int8_t>(listed++);
        seen = f;
      }
      source_[lane][sub] = source;
    }
    memory_[lane].cutoff_seen = seen;
  }
  run(kernels_->tan, listed);
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    for (int32_t sub = 0; sub < subs; ++sub) {
      const int8_t source = source_[lane][sub];
      coefficients_[sub][lane] = source < 0 ? memory_[lane].g : values_[source];
    }
    if (subs > 0) memory_[lane].g = coefficients_[subs - 1][lane];
  }
}

void FilterLanes::process(int32_t count, double q, int32_t mode) {
  if (stride_ == 0 || count <= 0) return;
  // Spare lanes filter zeros, whatever they produced last time.
  for (int32_t i = 0; i < count; ++i) {
    std::fill(samples_ + i * stride_ + lane_count_, samples_ + (i + 1) * stride_, 0.0f);
  }
  const FilterLaneJob job{prev_input_,
                          band_,
                          low_,
                          samples_,
                          stride_,
                          stride_,
                          coefficients_[0],
                          kMaxLanes,
                          kSubBlock,
                          std::min(count, kChunkSize),
                          q,
                          mode};
  kernels_->filter(job);
}
