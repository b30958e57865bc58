// Reading a text song and playing it through our host's player on a linked machine.
#include "web/song_stream.h"

#include <algorithm>
#include <new>

#include "host/song_text.h"
#include "plugin/machine.h"
#include "web/linked_machine.h"

namespace {

// The rates tesslo's --rate and a song's `rate` line take.
constexpr int32_t kLowestRate = 8000;
constexpr int32_t kHighestRate = 192000;

}  // namespace

// The machine comes first because the reader needs its layout, then the song, then the player that
// takes both. A failure at any step returns its diagnostic, and the half-built stream goes with
// its owner.
Outcome<std::unique_ptr<SongStream>> SongStream::open(std::string_view text,
                                                      std::string_view source,
                                                      const Settings& settings) {
  if (settings.sample_rate != 0 &&
      (settings.sample_rate < kLowestRate || settings.sample_rate > kHighestRate)) {
    return diagnostic_in(source, "cannot play at " + std::to_string(settings.sample_rate) +
                                     " Hz: songs play at 8000..192000 Hz");
  }
  std::unique_ptr<SongStream> stream(new (std::nothrow) SongStream());
  if (!stream) return diagnostic_in(source, "out of memory");
  TableBlockPool* blocks = &stream->table_blocks_;
  // The factory captures the address of a pool inside the heap object, so it stays valid when
  // ownership of the stream passes to the caller.
  auto library = linked_machine([blocks]() -> MachineBase* {
    try {
      return new Machine(blocks);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  });
  if (!library) return library.error();

  auto song = parse_song_text(text, source, library.value()->layout());
  if (!song) return song.error();
  stream->song_ = std::move(song.value());

  PlaySettings play;
  // A setting of 0 with a song rate of 48000 plays at 48000; without a song rate it plays at
  // 44100.
  play.sample_rate =
      settings.sample_rate > 0 ? settings.sample_rate : stream->song_.sample_rate.value_or(44100);
  play.patch = settings.patch;
  stream->sample_rate_ = play.sample_rate;
  auto player = SongPlayer::open(std::move(library.value()), stream->song_, play);
  if (!player) return player.error();
  stream->player_ = std::move(player.value());
  return stream;
}

SongStream::~SongStream() = default;

uint64_t SongStream::song_samples() const { return player_->song_samples(); }

int32_t SongStream::read(float* out, int32_t count) {
  int32_t written = 0;
  while (written < count && !finished_) {
    // The player is asked only when the held block is used up. With a 256-sample block, two reads
    // of 128 drain it and the third renders again.
    if (block_position_ == block_length_) {
      block_length_ = player_->render_block(block_.data());
      block_position_ = 0;
      // An empty block is the end. A read that stops exactly on the last sample leaves finished_
      // false, and the next one answers 0 and sets it.
      if (block_length_ == 0) {
        finished_ = true;
        break;
      }
    }
    const int32_t n = std::min(count - written, block_length_ - block_position_);
    std::copy_n(block_.begin() + block_position_, n, out + written);
    block_position_ += n;
    written += n;
  }
  std::fill(out + written, out + count, 0.0f);
  delivered_ += static_cast<uint64_t>(written);
  return written;
}
