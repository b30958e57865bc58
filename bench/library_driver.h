// A machine library driven through its public operations as the host drives it, with
// the engine's parameter indices standing for the library's own parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/diagnostic.h"
#include "host/machine_library.h"
#include "host/machine_session.h"

class LibraryDriver {
 public:
  // A session of `tracks` tracks whose first tick carries every global's default. The
  // library's parameters are found by the names of the engine's own, so that a library
  // built from another version of the tree is driven by the same values; one that lacks
  // a name is refused.
  static Outcome<std::unique_ptr<LibraryDriver>> open(std::shared_ptr<const MachineLibrary> library,
                                                      int32_t sample_rate, int32_t samples_per_tick,
                                                      int32_t tracks);

  // A global parameter by its engine index, for the next tick.
  void set(int32_t index, int32_t value);
  // A note on a track's row, for the next tick.
  void note(int32_t track, uint8_t note_byte, uint8_t velocity, uint8_t delay = 0);
  // Hands the blocks to the machine, then writes every field's no-value for the next tick.
  void tick();
  // Full-scale samples; zeros where the machine answers silence.
  bool render(float* out, int32_t count) { return session_->render(out, count); }

 private:
  LibraryDriver() = default;
  void clear_blocks();

  std::unique_ptr<MachineSession> session_;
  int32_t samples_per_tick_ = 0;
  // The library's descriptor of each engine parameter, by engine index.
  std::vector<const ParameterDescriptor*> fields_;
};
