// The machine's rebuild step: the queue of stale records, and the builder and store that
// give each its new table.
#pragma once

#include "params/oscillator_settings.h"
#include "wavesynth/rebuild_queue.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_store.h"

// The smoothing step appends stale records; render builds one entry per call and
// initialise builds until the queue is empty.
class RebuildPair {
 public:
  // Both must outlive the pair.
  RebuildPair(TableBuilder& builder, TableStore& store) : builder_(builder), store_(store) {}

  // Queues r for a rebuild unless it is already waiting.
  void append(OscillatorSettings& r) { queue_.append(&r); }

  // Builds the front record's table from its values as of now, installs it, frees the
  // table it replaces and removes the entry. When no block can be had the record keeps
  // its table and stays at the front for a later call. Does nothing on an empty queue.
  void rebuild_next();

  const RebuildQueue& queue() const { return queue_; }

 private:
  TableBuilder& builder_;
  TableStore& store_;
  RebuildQueue queue_;
};
