// The machine for a browser's audio thread: one 128-sample tick per render, notes by key.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "host/note_allocator.h"
#include "lv2/table_block_pool.h"
#include "plugin/machine.h"

// A Web Audio render quantum is 128 frames, the length of one tick here: each render
// writes the events that arrived since the last one at the start of the tick (delay 0),
// ticks the machine and renders the whole tick, so the output has no latency of its own.
// Everything is obtained at construction; the other operations touch no heap.
class WebSession {
 public:
  static constexpr int32_t kTickSamples = 128;
  static constexpr int32_t kTracks = kMaxTracks;

  // Throws std::bad_alloc.
  explicit WebSession(int32_t sample_rate);
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // A global parameter's raw value, clamped to its range, for the next tick.
  void set_parameter(int32_t param, int32_t raw);
  int32_t parameter(int32_t param) const;

  // A MIDI key 0..127 starts with MIDI velocity 1..127, or ends (velocity 0, or note_off).
  // Keys above B-8 sound an octave or two lower. Keys out of range are ignored.
  void note_on(int32_t key, int32_t velocity);
  void note_off(int32_t key);

  // Renders the next tick, full scale 1.0, into tick_buffer(). Answers whether it sounded.
  bool render_tick();
  const float* tick_buffer() const { return out_.data(); }

 private:
  // What a track's row carries on the next tick, and whether its note ends on the tick
  // after (a note that starts and ends between two renders still sounds for one tick).
  struct PendingRow {
    uint8_t note = 0;
    uint8_t velocity = 0;
    bool ends_after = false;
  };

  struct MachineDeleter {
    void operator()(Machine* machine) const { machine->destroy(1); }
  };

  void write_globals();
  void write_rows();

  double phase_scale_;
  TimingInfo timing_{};
  TableBlockPool table_blocks_;  // every wave-table block of the machine; outlives it
  std::unique_ptr<Machine, MachineDeleter> machine_;
  NoteAllocator allocator_;

  std::array<int32_t, kGlobalParamCount> raw_{};
  std::bitset<kGlobalParamCount> changed_;
  bool first_tick_ = true;
  std::array<PendingRow, kTracks> pending_{};
  std::array<float, kTickSamples> out_{};
};
