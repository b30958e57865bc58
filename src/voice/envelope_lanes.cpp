// Many envelopes run side by side for one block, each lane bit for bit an Envelope.
#include "voice/envelope_lanes.h"

#include <algorithm>
#include <cmath>

static_assert(EnvelopeLanes::kMaxLanes % kLaneGroup == 0);
static_assert(EnvelopeLanes::kMaxLanes <= EnvelopeLaneJob::kMaxLanes);

EnvelopeLanes::EnvelopeLanes(SimdLevel level) : kernels_(&lane_kernels(level)) {}

void EnvelopeLanes::begin(int32_t count) {
  count_ = std::clamp(count, int32_t{0}, kChunkSize);
  size_ = 0;
  full_groups_ = 0;
}

EnvelopeLanes::Taken EnvelopeLanes::add(Envelope& env, float* block, Reads reads) {
  if (!env.holds_stage(count_)) return Taken::kNo;
  const Envelope::Course course = env.course();
  const float value = env.value();
  const double v = value;
  // At rest, a step leaves the value where it is and so does every later one: the block
  // holds the value throughout, as the envelope's own render finds, and needs no lane.
  if (static_cast<float>(v + (course.target - v) * course.coef) == value) {
    std::fill(block, block + kChunkSize, value);
    env.pass_block(count_, value);
    return Taken::kResting;
  }
  // What the lanes ask: every envelope whose settings came from the parameter bytes
  // meets it; anything else (NaN too) keeps its own render.
  if (size_ == kMaxLanes ||
      !(course.target >= 0.0 && course.coef >= 0.0 && course.coef <= 1.0 && value >= 0.0f) ||
      std::signbit(value)) {
    return Taken::kNo;
  }
  envelopes_[size_] = &env;
  blocks_[size_] = block;
  values_[size_] = value;
  targets_[size_] = course.target;
  coefs_[size_] = course.coef;
  if (reads == Reads::kEverySample) full_groups_ |= 1u << (size_ / kLaneGroup);
  ++size_;
  return Taken::kLanes;
}

void EnvelopeLanes::render() {
  if (size_ == 0) return;
  const int32_t lanes = (size_ + kLaneGroup - 1) / kLaneGroup * kLaneGroup;
  for (int32_t k = size_; k < lanes; ++k) {
    blocks_[k] = spare_block_;
    values_[k] = 0.0f;
    targets_[k] = 0.0;
    coefs_[k] = 0.0;
  }
  kernels_->envelope({values_, targets_, coefs_, blocks_, rows_, lanes, count_, ~full_groups_});
  for (int32_t k = 0; k < size_; ++k) envelopes_[k]->pass_block(count_, values_[k]);
  size_ = 0;
  full_groups_ = 0;
}
