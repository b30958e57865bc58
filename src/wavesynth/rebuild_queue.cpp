// Appending to and draining the rebuild queue.
#include "wavesynth/rebuild_queue.h"

// Keeps waiting records unique and in arrival order, the oldest at index 0; a duplicate or a full
// array answers false and changes nothing.
bool RebuildQueue::append(OscillatorSettings* record) {
  for (int32_t i = 0; i < used_; ++i) {
    if (entries_[static_cast<std::size_t>(i)] == record) return false;
  }
  if (used_ == kCapacity) return false;
  entries_[static_cast<std::size_t>(used_++)] = record;
  return true;
}

void RebuildQueue::pop_front() {
  if (used_ == 0) return;
  // Ascending order matters: of [a, b, c], b then c move down, leaving a stale c beyond used_.
  for (int32_t i = 1; i < used_; ++i) {
    entries_[static_cast<std::size_t>(i - 1)] = entries_[static_cast<std::size_t>(i)];
  }
  --used_;
}
