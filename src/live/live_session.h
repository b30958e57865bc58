// The machine played live from MIDI: one tick of 128 samples per render, emitted a tick late
// (or at once, for a host that hands over whole ticks).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "midi/cc_map.h"
#include "midi/midi_notes.h"
#include "midi/note_allocator.h"
#include "midi/pitch_scale.h"
#include "playback/dc_blocker.h"
#include "playback/output_gain.h"
#include "plugin/machine.h"
#include "plugin/parameter_table.h"
#include "wavesynth/table_block_pool.h"

// The host's block size decides nothing: events are placed on an internal grid of
// 128-sample ticks, a trigger's delay byte naming its sample within the tick exactly,
// and the machine renders each tick in one call once the tick's last sample has passed.
// Every sample therefore leaves kLatency samples after the event that shaped it. A host
// whose events all arrive between ticks renders whole ticks instead (render_tick), and
// the latency goes.
class LiveSession {
 public:
  static constexpr int32_t kTickSamples = 128;
  // The tick in progress is rendered when its last sample arrives and its first sample
  // goes out at once: the output runs 127 samples behind the input.
  static constexpr int32_t kLatency = kTickSamples - 1;
  static constexpr int32_t kTracks = kMaxTracks;

  // Obtains every block the session will ever use. Throws std::bad_alloc.
  explicit LiveSession(int32_t sample_rate);
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // A fresh machine and no notes, as after construction; the parameters keep their
  // values and all go out with the next tick. Allocates, so not for the audio thread;
  // throws std::bad_alloc, leaving the session as it was.
  void restart();
  // Brings the parameters in force before any note: writes them all on a tick without
  // notes and renders silence, unheard, until their glides have come to rest (see
  // kSettlingRenderCalls); the next tick carries only changes. For activation, not for
  // the audio thread: it costs up to 136 table builds.
  void settle();

  // The high-pass at the output that takes away the machine's DC offset (on at
  // construction). Off, the output is the machine's own, times the MIDI volume.
  void set_dc_filter(bool on);
  // Semitones of a full pitch bend, 0..kMaxBendRange (2 at construction).
  void set_bend_range(double semitones);

  // A global parameter's raw value, written into the global block of the next tick.
  void set_parameter(int32_t param, int32_t raw);
  int32_t parameter(int32_t param) const { return raw_[static_cast<size_t>(param)]; }

  // One MIDI message at the present position: note on and off, controllers, pitch bend.
  // Anything else, and anything malformed, is ignored.
  void midi(const uint8_t* message, uint32_t size);

  // Emits the next `count` samples (full scale 1.0) into out, or drops them when out is
  // null, rendering every tick whose last sample is passed.
  void advance(float* out, uint32_t count);
  // For a host whose events all arrive between ticks, such as a browser's audio thread
  // with its render quantum of one tick: ends the tick at once, every event since the
  // last one at its first sample, and writes all kTickSamples of it into out, so that
  // the output has no latency. A session plays either this way or through advance.
  void render_tick(float* out);

 private:
  struct Cell {
    uint8_t note;
    uint8_t velocity;
    uint8_t delay;
  };
  // The rows still to be written for one track: entry i belongs to the tick i after the
  // one in progress. A track takes one row per tick, as in the MIDI file import.
  struct PendingRows {
    static constexpr int32_t kDepth = 16;
    std::array<Cell, kDepth> cells;
    int32_t count = 0;
  };

  struct MachineDeleter {
    void operator()(Machine* machine) const { machine->destroy(1); }
  };

  void note_on(uint32_t key, uint8_t note, uint8_t velocity);
  void note_off(uint32_t key);
  void end_note(uint32_t key);
  void controller(uint8_t channel, uint8_t number, uint8_t value);
  void place(int32_t track, uint8_t note, uint8_t velocity);
  void write_parameters(bool every_value);
  void bend_pitches();
  void finish_tick();

  int32_t sample_rate_;
  TimingInfo timing_{};
  TableBlockPool table_blocks_;  // every wave-table block of the machine; outlives it
  std::unique_ptr<Machine, MachineDeleter> machine_;
  NoteAllocator allocator_;
  CcMap cc_map_;

  std::array<int32_t, kGlobalParamCount> raw_{};
  std::bitset<kGlobalParamCount> changed_;
  bool first_tick_ = true;
  bool block_says_nothing_ = false;  // the global block holds only no-values
  std::array<PendingRows, kTracks> pending_{};

  // Sustain pedal per channel, and the keys it holds after their note-off.
  std::bitset<16> pedal_down_;
  std::bitset<16 * 128> sustained_;
  // After all sound off, every tick runs with the shortest amplitude release until the
  // machine falls silent or a new note starts.
  bool cutting_ = false;

  // Pitch bend moves the two oscillator pitches from the values their ports give, to the
  // raw value nearest the bent pitch on the machine's own curve.
  std::shared_ptr<const PitchScale> osc1_pitch_scale_;
  std::shared_ptr<const PitchScale> osc2_pitch_scale_;
  double bend_range_ = kDefaultBendRange;
  int32_t bend_ = kBendCentre;  // the latest 14-bit bend of any channel

  // Volume (CC 7) and expression (CC 11) of any channel, as an output gain.
  uint8_t volume_ = 127;
  uint8_t expression_ = 127;
  bool gain_changed_ = false;
  bool dc_filter_ = true;
  DcBlocker dc_blocker_;
  OutputGain gain_;

  int32_t phase_ = 0;  // sample of the tick in progress that the next input sample is
  std::array<float, kTickSamples> rendered_{};  // the latest tick, full scale
};
