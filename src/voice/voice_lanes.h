// The voices of one machine rendered chunk by chunk together: envelopes and filters in lanes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "maths/simd_level.h"
#include "params/filter_settings.h"
#include "voice/chunk_size.h"
#include "voice/envelope_lanes.h"
#include "voice/filter_lanes.h"
#include "voice/lane_kernels.h"
#include "voice/voice.h"

// Renders the voices of the active tracks for one chunk and sums them, with the result of
// every voice's render_chunk and the machine's sum of them, bit for bit. A voice whose
// trigger fires inside the chunk renders alone; the others run their envelopes and
// filters side by side, each filter on the chunk's coefficients of its own voice. Holds
// the lanes' states and buffers (about 17 KB), so the audio path needs no stack for them.
class VoiceLanes {
 public:
  static constexpr int32_t kMaxVoices = FilterLanes::kMaxLanes;

  explicit VoiceLanes(const FilterSettings& filter_settings, SimdLevel level = best_simd_level());

  // The kernels the lanes run on: those of a level (or the best available below it), or
  // one's own, such as a test's.
  void use_kernels(SimdLevel level);
  void use_kernels(const LaneKernels& kernels);

  // Renders count samples (at most 32) of every voice in `voices` (at most 16) and sums
  // those that sound into out in their order: the first one's samples written, each
  // later one's added, each sum rounded to float. Answers whether any voice sounded;
  // out is left untouched when none did.
  bool render_chunk(std::span<const std::unique_ptr<Voice>> voices, float* out, int32_t count);

  // The envelopes' settings may have changed since the last chunk, or the voices have
  // rendered elsewhere: an envelope found at rest before is tested afresh.
  void settings_changed() { ++settings_serial_; }

  // A voice that stays in its lane from one chunk to the next leaves its filter there:
  // its own filter is stale until the lanes hand it back, which they do before it renders
  // alone or goes to another lane, when its lane goes to another voice or is left out,
  // and here, for every voice. The caller hands the filters back at the end of its run
  // of chunks (a render call), before anything else may render or read the voices.
  void hand_back_filters();

 private:
  // Lane `lane`'s filter back to the voice that holds it there, if any.
  void hand_back(int32_t lane);

  // How each voice takes part in the chunk.
  enum class Part : uint8_t { kSilent, kLanes, kAlone };

  const FilterSettings& filter_settings_;
  EnvelopeLanes envelopes_;
  FilterLanes filters_;
  uint32_t settings_serial_ = 0;
  std::array<Part, kMaxVoices> parts_{};
  std::array<int32_t, kMaxVoices> lane_of_{};
  std::array<Voice*, kMaxVoices> lane_voice_{};  // the chunk's voice in each lane
  // The voice whose filter a lane holds since an earlier chunk, or null.
  std::array<Voice*, kMaxVoices> held_{};
  float block_[kChunkSize] = {};  // a later voice's samples on their way into the sum
};
