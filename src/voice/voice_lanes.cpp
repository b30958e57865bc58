// The voices of one machine rendered chunk by chunk together: envelopes and filters in lanes.
#include "voice/voice_lanes.h"

#include <algorithm>

VoiceLanes::VoiceLanes(const FilterSettings& filter_settings, SimdLevel level)
    : filter_settings_(filter_settings), envelopes_(level), filters_(level) {}

void VoiceLanes::use_kernels(SimdLevel level) { use_kernels(lane_kernels(level)); }

void VoiceLanes::use_kernels(const LaneKernels& kernels) {
  hand_back_filters();
  envelopes_ = EnvelopeLanes(kernels);
  filters_ = FilterLanes(kernels);
}

bool VoiceLanes::render_chunk(std::span<const std::unique_ptr<Voice>> voices, float* out,
                              int32_t count) {
  const auto n = static_cast<int32_t>(std::min(voices.size(), static_cast<size_t>(kMaxVoices)));
  // The voices are independent of each other, so each step can run for all of them
  // before the next; only the sum keeps their order.
  envelopes_.begin(count);
  int32_t lanes = 0;
  for (int32_t t = 0; t < n; ++t) {
    Voice& voice = *voices[static_cast<size_t>(t)];
    Part part = Part::kSilent;
    // An asleep voice would answer silence and stay as it is.
    if (voice.asleep()) {
      part = Part::kSilent;
    } else if (voice.trigger_within(count)) {
      part = Part::kAlone;
    } else if (voice.begin_chunk(envelopes_, count, settings_serial_)) {
      part = Part::kLanes;
      lane_voice_[static_cast<size_t>(lanes)] = &voice;
      lane_of_[static_cast<size_t>(t)] = lanes++;
    }
    parts_[static_cast<size_t>(t)] = part;
  }
  // Each filter held in a lane whose voice is elsewhere in this chunk goes back to it
  // first: the voice may render alone, and set_lane_count clears the lanes left out.
  for (int32_t k = 0; k < kMaxVoices; ++k) {
    if (k >= lanes || held_[static_cast<size_t>(k)] != lane_voice_[static_cast<size_t>(k)])
      hand_back(k);
  }
  envelopes_.render();

  if (lanes > 0) {
    filters_.set_lane_count(lanes);
    for (int32_t t = 0; t < n; ++t) {
      if (parts_[static_cast<size_t>(t)] != Part::kLanes) continue;
      Voice& voice = *voices[static_cast<size_t>(t)];
      const int32_t lane = lane_of_[static_cast<size_t>(t)];
      voice.mix_oscillators(filters_.block(lane), count);
      Voice*& held = held_[static_cast<size_t>(lane)];
      if (held == &voice) {
        voice.renew_cutoff(filters_, lane);
      } else {
        voice.load_filter(filters_, lane);
        held = &voice;
      }
    }
    filters_.work_out_coefficients(count);
    filters_.process(count, filter_settings_.emphasis.current, filter_settings_.mode);
  }

  bool written = false;
  for (int32_t t = 0; t < n; ++t) {
    Voice& voice = *voices[static_cast<size_t>(t)];
    const Part part = parts_[static_cast<size_t>(t)];
    if (part == Part::kSilent) continue;
    if (part == Part::kAlone) {
      voice.forget_rests();
      if (!voice.render_chunk(written ? block_ : out, count)) continue;
      if (written) {
        for (int32_t k = 0; k < count; ++k) out[k] += block_[k];
      }
    } else {
      const float* const filtered = filters_.block(lane_of_[static_cast<size_t>(t)]);
      if (written) {
        voice.add_amplitude(filtered, out, count);
      } else {
        voice.apply_amplitude(filtered, out, count);
      }
    }
    written = true;
  }
  return written;
}

void VoiceLanes::hand_back_filters() {
  for (int32_t k = 0; k < kMaxVoices; ++k) hand_back(k);
}

void VoiceLanes::hand_back(int32_t lane) {
  Voice*& held = held_[static_cast<size_t>(lane)];
  if (held == nullptr) return;
  held->store_filter(filters_, lane);
  held = nullptr;
}
