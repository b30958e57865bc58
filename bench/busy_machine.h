// The whole machine with every feature on, linked into the program, as the machine
// benchmarks drive it.
#pragma once

#include <cstdint>

#include "busy_workload.h"
#include "plugin/machine_driver.h"

namespace busy_machine {

// A linked machine playing the workload, its voices in lanes or each alone.
class Session {
 public:
  explicit Session(bool lanes)
      : driver_(kSampleRate, kHostBlock * kBlocksPerTick), player_(started(driver_, lanes)) {}

  bool render_block() { return player_.render_block(out_); }

  MachineDriver& driver() { return driver_; }

 private:
  static MachineDriver& started(MachineDriver& driver, bool lanes) {
    driver.view().set_voices_in_lanes(lanes);
    driver.start(kVoices);
    return driver;
  }

  MachineDriver driver_;
  Player<MachineDriver> player_;
  float out_[kHostBlock] = {};
};

}  // namespace busy_machine
