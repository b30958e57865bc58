// A text song played as tesslo plays it, handed out in pieces of any length.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/machine_library.h"
#include "host/song.h"
#include "host/song_player.h"
#include "wavesynth/table_block_pool.h"

// The song is read by the same reader and played by the same player as tesslo's, on a
// machine of its own, so that it sounds sample for sample as `tesslo render` writes it
// with --bits 32f. The player renders by the tracker's rule (at most 256 samples, split
// at the song's ticks); read() hands those samples out in whatever pieces the caller
// takes, such as the browser's 128-sample render quanta. Opening costs what tesslo's
// start does (reading, the settling renders); reading obtains no memory, since the
// machine's table blocks come from a pool of its own.
class SongStream {
 public:
  struct Settings {
    int32_t sample_rate = 0;             // 0: the song's own `rate`, or 44100
    std::vector<ParameterChange> patch;  // over the song's `set` lines, as --patch
  };

  // The song, or the diagnostic of its reader (with every problem found in `also`).
  static Outcome<std::unique_ptr<SongStream>> open(std::string_view text, std::string_view source,
                                                   const Settings& settings);
  ~SongStream();
  SongStream(const SongStream&) = delete;
  SongStream& operator=(const SongStream&) = delete;

  // Writes the next `count` samples (full scale 1.0) into out and answers how many of
  // them belong to the song and its tail; after the end the rest are zeros.
  int32_t read(float* out, int32_t count);
  bool finished() const { return finished_; }

  int32_t sample_rate() const { return sample_rate_; }
  // Without the release tail, whose length shows only as it ends.
  uint64_t song_samples() const;
  uint64_t rendered_samples() const { return delivered_; }
  // What the reader changed to play the song, one line each.
  const std::vector<std::string>& warnings() const { return song_.warnings; }

 private:
  SongStream() = default;

  TableBlockPool table_blocks_;  // outlives the player's machine
  Song song_;                    // outlives the player
  std::unique_ptr<SongPlayer> player_;
  int32_t sample_rate_ = 44100;
  std::array<float, SongPlayer::kMaxRenderSamples> block_{};
  int32_t block_length_ = 0;
  int32_t block_position_ = 0;
  uint64_t delivered_ = 0;
  bool finished_ = false;
};
