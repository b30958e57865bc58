// One machine instance, driven through its operation table in the tracker host's order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/diagnostic.h"
#include "host/machine_library.h"

class MachineSession {
 public:
  // CreateMachine, set the timing record, set_track_count, initialise. The instance
  // keeps a reference to the timing record, so a session never moves.
  static Outcome<std::unique_ptr<MachineSession>> open(
      std::shared_ptr<const MachineLibrary> library, int32_t sample_rate, int32_t track_count,
      int32_t samples_per_tick);
  // destroy(1).
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  const MachineLibrary& library() const { return *library_; }
  int32_t track_count() const { return track_count_; }

  // The blocks the host fills before each tick, as the instance header points to them.
  uint8_t* global_values();
  uint8_t* track_row(int32_t track);

  // Sets the timing record's samples per tick (the machine counts trigger delays in it)
  // and calls tick.
  void tick(int32_t samples_per_tick);
  // Renders count samples into out as full-scale floats: the machine's 16-bit units
  // divided by 32768. Answers whether the machine made sound; when it did not, out
  // holds zeros whatever the machine left there.
  bool render(float* out, int32_t count);
  void stop();
  // The machine's display text of a raw value, or an empty text when it gives none.
  std::string describe_value(int32_t table_index, int32_t value);

 private:
  MachineSession() = default;

  std::shared_ptr<const MachineLibrary> library_;
  MachineBase* machine_ = nullptr;
  TimingInfo timing_{};
  int32_t track_count_ = 0;
};
