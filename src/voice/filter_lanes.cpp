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
// A row of the coefficient kernel holds one lane's sub-blocks.
static_assert(FilterLanes::kSubBlocks == kLaneGroup);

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

void FilterLanes::work_out_coefficients(int32_t count) {
  // The sub-block count fixed at compile time, so that the loops over sub-blocks unroll.
  switch ((std::clamp(count, int32_t{0}, kChunkSize) + kSubBlock - 1) / kSubBlock) {
    case 1: work_out_coefficients<1>(); break;
    case 2: work_out_coefficients<2>(); break;
    case 3: work_out_coefficients<3>(); break;
    case 4: work_out_coefficients<4>(); break;
    default: break;
  }
}

template <int32_t subs>
void FilterLanes::work_out_coefficients() {
  // Each filter works out its exponential only when the envelope's depth moves, and its
  // tangent only when the cutoff does, each time from what the sub-block before left.
  // Here a lane whose depth or cutoff moves at all is listed and has the exponentials,
  // cutoffs and tangents of all its sub-blocks worked out: a value that stood still gives
  // the bits the filter kept, since equal arguments give equal values (+0 and -0 alike
  // give 1, and cutoffs are positive or NaN, which never stands still). A lane where
  // neither moves keeps its coefficient and costs nothing.
  int32_t rows = 0;
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    MultimodeFilter::CoefficientMemory& memory = memory_[lane];
    const double amount = env_amount_[lane];
    const float* const env = env_[lane];
    // Sub-blocks past the chunk's end repeat its last depth; their values go unused.
    double d[kSubBlocks];
    for (int32_t sub = 0; sub < kSubBlocks; ++sub) d[sub] = amount * env[std::min(sub, subs - 1)];
    double* const depth = depth_[rows];
    for (int32_t sub = 0; sub < kSubBlocks; ++sub) depth[sub] = d[sub];
    // The depth moves where one differs from the one before, the first from the memory's.
    // Tested all at once rather than one branch after another: mostly every one differs.
    bool moved = d[0] != memory.depth_seen;
    for (int32_t sub = 1; sub < subs; ++sub) moved |= d[sub] != d[sub - 1];
    // seen is left as the filter's memory would be, at the first of the last run of equal
    // depths; that run starts inside the chunk when the depth moved.
    if (moved) {
      int32_t first = subs - 1;
      while (first > 0 && d[first - 1] == d[first]) --first;
      memory.depth_seen = d[first];
    }
    // With the depth standing still, the cutoff is the same in every sub-block; the row
    // then works out the kept exponential again.
    if (!moved) {
      const double cutoff = MultimodeFilter::bounded_cutoff(base_cutoff_[lane] * memory.env_factor,
                                                            max_cutoff_[lane]);
      moved = cutoff != memory.cutoff_seen;
    }
    if (moved) {
      row_base_[rows] = base_cutoff_[lane];
      row_top_[rows] = max_cutoff_[lane];
      row_seen_[rows] = memory.cutoff_seen;
      row_kept_[rows] = memory.g;
      row_[lane] = static_cast<int8_t>(rows++);
    } else {
      row_[lane] = -1;
    }
  }
  if (rows > 0) {
    kernels_->coefficients({depth_[0], row_base_, row_top_, row_seen_, row_kept_, factor_[0],
                            cutoff_[0], g_[0], rows, MultimodeFilter::kMinCutoff});
  }
  for (int32_t lane = 0; lane < lane_count_; ++lane) {
    MultimodeFilter::CoefficientMemory& memory = memory_[lane];
    const int8_t row = row_[lane];
    if (row < 0) {
      for (int32_t sub = 0; sub < subs; ++sub) coefficients_[sub][lane] = memory.g;
    } else {
      for (int32_t sub = 0; sub < subs; ++sub) coefficients_[sub][lane] = g_[row][sub];
      memory.env_factor = factor_[row][subs - 1];
      memory.cutoff_seen = cutoff_[row][subs - 1];
      memory.g = g_[row][subs - 1];
    }
  }
}

void FilterLanes::process(int32_t count, double q, int32_t mode) {
  if (stride_ == 0 || count <= 0) return;
  count = std::min(count, kChunkSize);
  // Spare lanes filter zeros, whatever they were given last time.
  for (int32_t k = lane_count_; k < stride_; ++k) std::fill(blocks_[k], blocks_[k] + count, 0.0f);
  const FilterLaneJob job{
      prev_input_,      band_,     low_,      blocks_[0], kChunkSize, samples_, stride_, stride_,
      coefficients_[0], kMaxLanes, kSubBlock, count,      q,          mode};
  kernels_->filter(job);
}
