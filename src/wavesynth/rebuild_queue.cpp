// Appending to and draining the rebuild queue.
#include "wavesynth/rebuild_queue.h"

RebuildQueue::RebuildQueue() : entries(kCapacity) {}

bool RebuildQueue::append(OscillatorSettings* record) {
  for (int32_t i = 0; i < used; ++i) {
    if (entries[i] == record) return false;
  }
  if (used == entries.count) return false;
  entries[used++] = record;
  return true;
}

void RebuildQueue::pop_front() {
  if (used == 0) return;
  for (int32_t i = 1; i < used; ++i) entries[i - 1] = entries[i];
  --used;
}

void RebuildQueue::release() {
  entries.release();
  used = 0;
}
