// One step of the rebuild queue through the table builder.
#include "wavesynth/rebuild_pair.h"

void RebuildPair::rebuild_next() {
  if (queue_.empty()) return;
  OscillatorSettings& r = *queue_.front();
  // The block comes first, so that a failure leaves the record and its table untouched.
  WaveTable* t = store_.add_new_table();
  if (t == nullptr) return;
  builder_.build(r, *t);
  if (r.table != nullptr) store_.release_table(r.table);
  r.table = t;
  queue_.pop_front();
}
