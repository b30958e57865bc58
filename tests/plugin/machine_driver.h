// Drives a machine through its public operations the way the host does, for tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/machine_test_view.h"
#include "plugin/parameter_table.h"

class MachineDriver {
 public:
  explicit MachineDriver(int32_t sample_rate = 44100, int32_t samples_per_tick = 5512)
      : timing{0, 0, sample_rate, samples_per_tick} {
    base = CreateMachine();
    machine = static_cast<Machine*>(base);
    machine->timing = &timing;
    clear_blocks();
  }
  ~MachineDriver() { base->destroy(1); }
  MachineDriver(const MachineDriver&) = delete;
  MachineDriver& operator=(const MachineDriver&) = delete;

  // Every global field holds its no-value and every row no note.
  void clear_blocks() {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) set(i, kParameters[i].no_value);
    std::memset(base->track_values, 0, kTrackParamsSize * kMaxTracks);
    for (int32_t t = 0; t < kMaxTracks; ++t) base->track_values[3 * t + 1] = 255;
  }

  // Every global parameter at its default, as the host writes the first tick.
  void write_defaults() {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) set(i, kParameters[i].default_value);
  }

  void set(int32_t index, int32_t value) {
    write_field(parameter(index), base->global_values + param_offset(index), value);
  }

  void note(int32_t track, uint8_t note_byte, uint8_t velocity = 255, uint8_t delay = 0) {
    uint8_t* row = base->track_values + 3 * track;
    row[0] = note_byte;
    row[1] = velocity;
    row[2] = delay;
  }

  // Writes the blocks' current content through tick, then clears them for the next one.
  void tick() {
    base->tick();
    clear_blocks();
  }

  // A fresh machine as the host prepares it: initialise, then a first tick of defaults.
  void start(int32_t tracks = 1) {
    base->set_track_count(tracks);
    base->initialise(0);
    write_defaults();
  }

  bool render(float* out, int32_t count) { return base->render(out, count, 0); }

  MachineTestView view() const { return MachineTestView(*machine); }

  // Renders `total` samples in host blocks of `block`, concatenated.
  std::vector<float> render_samples(int32_t total, int32_t block = 256) {
    std::vector<float> audio(static_cast<size_t>(total));
    for (int32_t done = 0; done < total; done += block) {
      render(audio.data() + done, std::min(block, total - done));
    }
    return audio;
  }

  TimingInfo timing;
  MachineBase* base;
  Machine* machine;
};
