// The oscillator settings records that wait for a new wave table, first in, first out.
#pragma once

#include <array>
#include <cstdint>

#include "params/oscillator_settings.h"

// Every build reads its record's values when it runs, so a record that is already waiting
// gains nothing from a second entry: each record is queued at most once. Only the
// machine's two oscillator records are ever queued, so room for two means that appending
// never allocates.
class RebuildQueue {
 public:
  static constexpr int32_t kCapacity = 2;

  // Appends record unless it is already waiting. Answers whether it was appended; a
  // full queue (a third record, which the machine never has) also answers false.
  bool append(OscillatorSettings* record);

  bool empty() const { return used_ == 0; }
  int32_t size() const { return used_; }
  // The record waiting longest; only valid while the queue is not empty.
  OscillatorSettings* front() const { return entries_[0]; }
  // Removes the front entry; the later ones move up, in order.
  void pop_front();

 private:
  std::array<OscillatorSettings*, kCapacity> entries_{};
  int32_t used_ = 0;
};
