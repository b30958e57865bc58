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
  bool has_voice(int32_t track) const { return machine_.voices_[static_cast<std::size_t>(track)] != nullptr; }
  int32_t track_count() const { return machine_.track_count_; }
  const TableStore& table_store() const { return machine_.table_store_; }
  const RebuildQueue& rebuild_queue() const { return machine_.rebuild_.queue(); }

  // The steps render takes before its chunks: the smoothing step and one table build.
  void smooth_settings() const { machine_.smooth_settings(); }
  void rebuild_next() const { machine_.rebuild_.rebuild_next(); }

 private:
  Machine& machine_;
};
