// One step of the rebuild queue through the table builder.
#include "wavesynth/rebuild_pair.h"

RebuildPair::RebuildPair(TableBuilder& builder) : builder_ref(&builder) {}

void RebuildPair::append(OscillatorSettings& r) { rebuild_queue.append(&r); }

void RebuildPair::rebuild_next() {
  if (rebuild_queue.empty()) return;
  OscillatorSettings& r = *rebuild_queue.front();
  TableBuilder& builder = *builder_ref;
  // The block comes first, so that a failure leaves the builder and the record untouched.
  WaveTable* t = builder.store.add_new_table();
  if (t == nullptr) return;
  builder.snapshot = r;
  builder.target = &r.table;
  builder.busy = 1;
  builder.new_table = t;
  while (builder.busy != 0) builder.build();
  rebuild_queue.pop_front();
}
