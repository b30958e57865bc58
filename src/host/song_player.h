// Plays a song on a machine instance: parameter blocks and tick at each tick, render
// calls between ticks, then stop and the release tail.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/diagnostic.h"
#include "host/machine_session.h"
#include "host/song.h"
#include "host/tick_clock.h"
#include "playback/dc_blocker.h"
#include "playback/output_gain.h"

struct PlaySettings {
  int32_t sample_rate = 44100;
  double tail_seconds = 10.0;  // the most release tail after the song
  // Written with the first tick's values, over the song's own values and under its first row.
  std::vector<ParameterChange> patch;
  // Our host's high-pass at the output, which takes away the DC offset of the machine's
  // pulse voices (see DcBlocker). Off, the output is the machine's own.
  bool remove_dc = true;
};

class SongPlayer {
 public:
  // The tracker's rule for render calls: at most 256 samples, split at tick boundaries.
  // The machine's glides move once per render call, so the rule is part of the sound.
  static constexpr int32_t kMaxRenderSamples = 256;

  // Makes the machine and settles the first tick's values (see settle()).
  static Outcome<std::unique_ptr<SongPlayer>> open(std::shared_ptr<const MachineLibrary> library,
                                                   const Song& song, const PlaySettings& settings);

  // Renders the next render call into out, which holds kMaxRenderSamples samples, and
  // answers its length; 0 once the song and its tail are over. The tail ends at the first
  // call in which the machine answers silence (that call is not part of the output) or
  // after tail_seconds.
  int32_t render_block(float* out);

  // The length of the song without its tail, in samples.
  uint64_t song_samples() const { return song_samples_; }
  uint64_t rendered_samples() const { return rendered_; }
  bool in_tail() const { return phase_ != Phase::Song; }

 private:
  enum class Phase { Song, Tail, Done };

  SongPlayer(const Song& song, const PlaySettings& settings);
  void settle(int32_t first_tick_samples);
  void start_tick();
  void write_track_rows(const SongRow* row);
  void finish_block(float* out, int32_t count);

  const Song& song_;
  PlaySettings settings_;
  std::unique_ptr<MachineSession> session_;
  TickClock clock_;
  DcBlocker dc_blocker_;
  OutputGain gain_;
  const ParameterDescriptor* note_field_ = nullptr;
  const ParameterDescriptor* velocity_field_ = nullptr;
  const ParameterDescriptor* delay_field_ = nullptr;

  // Where the song stands: the sequence entry, its repeat, the tick in the pattern and
  // the next stored row of the pattern.
  size_t entry_ = 0;
  uint32_t repeat_ = 0;
  uint64_t pattern_tick_ = 0;
  size_t next_row_ = 0;
  uint64_t ticks_played_ = 0;
  int64_t left_in_tick_ = 0;

  Phase phase_ = Phase::Song;
  uint64_t tail_left_ = 0;
  uint64_t song_samples_ = 0;
  uint64_t rendered_ = 0;
  std::vector<uint8_t> globals_;
};
