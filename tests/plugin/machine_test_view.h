// The one way tests reach a machine's private parts: read them, and run the render pass's
// control-rate steps by hand.
#pragma once

#include <cstdint>

#include "plugin/machine.h"

class MachineTestView {
 public:
  explicit MachineTestView(Machine& machine) : machine_(machine) {}

  SettingsBank& settings() const { return machine_.settings_; }
  Voice& voice(int32_t track) const { return *machine_.voices_[static_cast<std::size_t>(track)]; }
  bool has_voice(int32_t track) const {
    return machine_.voices_[static_cast<std::size_t>(track)] != nullptr;
  }
  int32_t track_count() const { return machine_.track_count_; }
  const TableStore& table_store() const { return machine_.table_store_; }
  const RebuildQueue& rebuild_queue() const { return machine_.rebuild_.queue(); }

  // The steps render takes before its chunks: the smoothing step and one table build.
  void smooth_settings() const { machine_.smooth_settings(); }
  void rebuild_next() const { machine_.rebuild_.rebuild_next(); }

  // The render pass with each voice alone and summed in track order (false), or with the
  // voices' envelopes and filters in lanes (true, as a new machine renders).
  void set_voices_in_lanes(bool on) const { machine_.set_voices_in_lanes(on); }
  // The kernels the lanes run on.
  void use_lane_kernels(SimdLevel level) const { machine_.lanes_.use_kernels(level); }
  void use_lane_kernels(const LaneKernels& kernels) const { machine_.lanes_.use_kernels(kernels); }

 private:
  Machine& machine_;
};
