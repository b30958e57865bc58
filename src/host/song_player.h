// Plays a song on a machine instance: parameter blocks and tick at each tick, render
// in host blocks between ticks, then stop and the release tail.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/diagnostic.h"
#include "host/machine_session.h"
#include "host/song.h"
#include "host/tick_clock.h"

struct PlaySettings {
  int32_t sample_rate = 44100;
  int32_t block_size = 256;   // the most samples per render call
  double tail_seconds = 10.0;  // the most release tail after the song
  // Written on the first tick over the song's own values and under its first row.
  std::vector<ParameterChange> patch;
};

class SongPlayer {
 public:
  static Outcome<std::unique_ptr<SongPlayer>> open(std::shared_ptr<const MachineLibrary> library,
                                                   const Song& song, const PlaySettings& settings);

  // Renders the next host block into out (full-scale floats) and answers its length,
  // at most block_size; 0 once the song and its tail are over. The tail ends at the first
  // block in which the machine answers silence (that block is not part of the output)
  // or after tail_seconds.
  int32_t render_block(float* out);

  // The length of the song without its tail, in samples.
  uint64_t song_samples() const { return song_samples_; }
  uint64_t rendered_samples() const { return rendered_; }
  bool in_tail() const { return phase_ != Phase::Song; }

 private:
  enum class Phase { Song, Tail, Done };

  SongPlayer(const Song& song, const PlaySettings& settings);
  void start_tick();
  void write_track_rows(const SongRow* row);

  const Song& song_;
  PlaySettings settings_;
  std::unique_ptr<MachineSession> session_;
  TickClock clock_;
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
