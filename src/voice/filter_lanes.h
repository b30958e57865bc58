// The filters of up to 16 voices run side by side, each lane bit for bit a MultimodeFilter.
#pragma once

#include <algorithm>
#include <cstdint>

#include "maths/simd_level.h"
#include "voice/chunk_size.h"
#include "voice/lane_kernels.h"
#include "voice/multimode_filter.h"

// Holds the lanes' states and one chunk of their samples, interleaved, and filters the
// chunk in sub-blocks of 8 with a coefficient per lane and sub-block. A voice's filter
// state comes in with load and goes back with state, so that a voice can run in the
// lanes in one chunk and alone in the next; a lane keeps its state (and the memory of its
// coefficients) from one chunk to the next, for a voice that stays in it. Lives in the
// machine: about 9 KB.
class FilterLanes {
 public:
  static constexpr int32_t kMaxLanes = 16;
  static constexpr int32_t kSubBlock = 8;  // samples per cutoff update, as in the voice
  static constexpr int32_t kSubBlocks = kChunkSize / kSubBlock;

  // The kernels of the given level, or of the best available one below it.
  explicit FilterLanes(SimdLevel level = best_simd_level());
  // Kernels of one's own, such as a test's.
  explicit FilterLanes(const LaneKernels& kernels) : kernels_(&kernels) {}

  // Lanes 0 .. count - 1 take part from now on (count 0..16). Spare lanes up to the
  // stride run too, on zeros.
  void set_lane_count(int32_t count);
  // Floats from one sample of the interleaved chunk to the next: the lane count rounded
  // up to the group of four.
  int32_t stride() const { return stride_; }

  void load(int32_t lane, const MultimodeFilter::State& s);
  MultimodeFilter::State state(int32_t lane) const;

  // One lane's block of the chunk (kChunkSize samples, in table units): process()
  // filters its first count samples in place. A voice mixes its oscillators straight into
  // it; put copies a block of count samples in.
  float* block(int32_t lane) { return blocks_[lane]; }
  const float* block(int32_t lane) const { return blocks_[lane]; }
  void put(int32_t lane, const float* block, int32_t count) {
    std::copy(block, block + count, blocks_[lane]);
  }
  // The interleaved chunk process() works on and leaves: sample i of lane k at
  // samples()[i * stride() + k]. take copies one lane's filtered block out.
  float* samples() { return samples_; }
  const float* samples() const { return samples_; }
  void take(int32_t lane, float* block, int32_t count) const {
    std::copy(blocks_[lane], blocks_[lane] + count, block);
  }

  // g for lane `lane` in sub-block `sub` (samples 8 sub .. 8 sub + 7), as a voice's
  // MultimodeFilter::coefficient gives it for its filter envelope at that sub-block's start.
  void set_coefficient(int32_t sub, int32_t lane, double g) { coefficients_[sub][lane] = g; }

  // Or the coefficients of lane `lane` worked out in the lanes: what `filter` needs for
  // them, with the filter envelope's block `env` of the chunk (read at every sub-block's
  // start) and the filter's memory of its last coefficient. work_out_coefficients then
  // gives each such lane, sub-block by sub-block, what filter.coefficient(env[8 sub])
  // would, and coefficient_memory the memory the filter would be left with.
  // renew_cutoff loads all but the memory, for a lane whose memory is still the one its
  // last chunk left. Inline, as the machine calls them for every voice in every chunk.
  void load_cutoff(int32_t lane, const MultimodeFilter& filter, const float* env) {
    renew_cutoff(lane, filter, env);
    memory_[lane] = filter.coefficient_memory();
  }
  void renew_cutoff(int32_t lane, const MultimodeFilter& filter, const float* env) {
    base_cutoff_[lane] = filter.base_cutoff();
    max_cutoff_[lane] = filter.max_cutoff();
    env_amount_[lane] = filter.env_amount();
    for (int32_t sub = 0; sub < kSubBlocks; ++sub) env_[lane][sub] = env[sub * kSubBlock];
  }
  void work_out_coefficients(int32_t count);
  MultimodeFilter::CoefficientMemory coefficient_memory(int32_t lane) const {
    return memory_[lane];
  }

  // Filters the first count samples (at most 32) of every lane, in sub-blocks of 8 (the
  // last one shorter when count is not a multiple of 8), with damping q and the output
  // of mode, as MultimodeFilter::process_block does for each lane and sub-block.
  void process(int32_t count, double q, int32_t mode);

 private:
  const LaneKernels* kernels_;
  int32_t lane_count_ = 0;
  int32_t stride_ = 0;
  alignas(32) double prev_input_[kMaxLanes] = {};
  alignas(32) double band_[kMaxLanes] = {};
  alignas(32) double low_[kMaxLanes] = {};
  alignas(32) double coefficients_[kSubBlocks][kMaxLanes] = {};
  alignas(32) float samples_[kChunkSize * kMaxLanes] = {};
  // The lanes' blocks, which the kernel lays out as the chunk and back: a voice writes
  // and reads a block of its own with whole vectors, where one float a stride apart at a
  // time is many loads and stores.
  alignas(32) float blocks_[kMaxLanes][kChunkSize] = {};

  // The cutoffs of the lanes loaded by load_cutoff, and the work of turning them into
  // coefficients: the lanes whose depth or cutoff moves, a row of sub-blocks each, listed
  // and worked out together. work_out_coefficients<subs> is the work for a chunk of `subs`
  // sub-blocks.
  template <int32_t subs>
  void work_out_coefficients();
  double base_cutoff_[kMaxLanes] = {};
  double max_cutoff_[kMaxLanes] = {};
  double env_amount_[kMaxLanes] = {};
  float env_[kMaxLanes][kSubBlocks] = {};
  MultimodeFilter::CoefficientMemory memory_[kMaxLanes] = {};
  int8_t row_[kMaxLanes] = {};  // a lane's row in the list, or -1 for none
  // The list: each row's depths, its cutoff's base and ceiling, the cutoff and tangent its
  // filter last worked out, and what comes of them.
  alignas(32) double depth_[kMaxLanes][kSubBlocks] = {};
  double row_base_[kMaxLanes] = {};
  double row_top_[kMaxLanes] = {};
  double row_seen_[kMaxLanes] = {};
  double row_kept_[kMaxLanes] = {};
  alignas(32) double factor_[kMaxLanes][kSubBlocks] = {};
  alignas(32) double cutoff_[kMaxLanes][kSubBlocks] = {};
  alignas(32) double g_[kMaxLanes][kSubBlocks] = {};
};
