// Many envelopes run side by side for one block, each lane bit for bit an Envelope.
#pragma once

#include <cstdint>

#include "maths/simd_level.h"
#include "voice/chunk_size.h"
#include "voice/envelope.h"
#include "voice/lane_kernels.h"

// Collects, for one block length, the envelopes whose block stays in one stage, runs
// them together and moves each on as its own render_block would. An envelope whose
// attack ends inside the block, or that has finished, keeps its own render_block.
// Lives in the machine: about 10 KB.
class EnvelopeLanes {
 public:
  static constexpr int32_t kMaxLanes = 64;  // the four envelopes of 16 voices

  // The kernels of the given level, or of the best available one below it.
  explicit EnvelopeLanes(SimdLevel level = best_simd_level());
  // Kernels of one's own, such as a test's.
  explicit EnvelopeLanes(const LaneKernels& kernels) : kernels_(&kernels) {}

  // Starts a block of count samples (at most 32); forgets what was added before.
  void begin(int32_t count);

  // What add made of an envelope.
  enum class Taken : uint8_t {
    kNo,       // left to its own render_block
    kLanes,    // render() writes its block
    kResting,  // at rest: its block holds its value in all kChunkSize samples
  };

  // Which samples of its block the caller of add reads: all of them, or only every
  // kEnvelopeSparseStep-th from 0 (a filter's cutoff, which moves once a sub-block).
  enum class Reads : uint8_t { kEverySample, kSparse };

  // Takes env's block into the lanes when it holds its stage for the whole block:
  // render() then writes block[0..count-1] (or, for kSparse, the samples read) and moves
  // env on, as env.render_block(block, count) would, with the answer true. An envelope at
  // rest is done at once, its block filled with its value throughout: until its stage or
  // its settings change, each later block of it (while its stage holds) is that same
  // block. Otherwise (or when the lanes are full) answers kNo and leaves env to its own
  // render_block.
  Taken add(Envelope& env, float* block, Reads reads = Reads::kEverySample);

  // In place of add for an envelope that add answered kResting for, when nothing has
  // written its block, started or released it or changed its settings since: answers
  // true, with env moved on as add would move it and the block as it stands, while its
  // stage holds (an attack may end), false otherwise.
  bool keep_resting(Envelope& env) const {
    if (!env.holds_stage(count_)) return false;
    env.pass_block(count_, env.value());
    return true;
  }

  // Runs every envelope added since begin.
  void render();

 private:
  const LaneKernels* kernels_;
  int32_t count_ = 0;
  int32_t size_ = 0;
  uint32_t full_groups_ = 0;  // bit g: a lane of group g was added with kEverySample
  Envelope* envelopes_[kMaxLanes] = {};
  float* blocks_[kMaxLanes] = {};
  alignas(32) float values_[kMaxLanes] = {};
  alignas(32) double targets_[kMaxLanes] = {};
  alignas(32) double coefs_[kMaxLanes] = {};
  float spare_block_[kChunkSize] = {};       // where spare lanes write
  float rows_[kChunkSize * kMaxLanes] = {};  // the kernel's work: every lane's value by step
};
