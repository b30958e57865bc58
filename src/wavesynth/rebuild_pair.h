// The machine's rebuild step: the table builder together with the queue that feeds it.
#pragma once

#include "params/oscillator_settings.h"
#include "wavesynth/rebuild_queue.h"
#include "wavesynth/table_builder.h"

// The smoothing step appends stale records; render builds one entry per call and
// initialise builds until the queue is empty.
struct RebuildPair {
  TableBuilder* builder_ref;
  RebuildQueue rebuild_queue;

  // Throws std::bad_alloc.
  explicit RebuildPair(TableBuilder& builder);

  // Queues r for a rebuild unless it is already waiting.
  void append(OscillatorSettings& r);

  // Builds the front record's table from its values as of now, installs it and removes
  // the entry. When no block can be had the record keeps its table and stays at the front
  // for a later call. Does nothing on an empty queue.
  void rebuild_next();
};
