// Playing a song through the machine's operations.
#include "host/song_player.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "playback/settling.h"

namespace {

// Walks the sequence once with a clock to find the song's length in samples.
uint64_t count_song_samples(const Song& song, int32_t sample_rate) {
  TickClock clock(sample_rate, song.tick_length);
  for (const SequenceEntry& entry : song.sequence) {
    const Pattern& pattern = song.patterns[entry.pattern];
    for (uint32_t r = 0; r < entry.repeats; ++r) {
      size_t next = 0;
      for (uint64_t tick = 0; tick < pattern.length; ++tick) {
        if (next < pattern.rows.size() && pattern.rows[next].tick == tick) {
          if (pattern.rows[next].tick_length)
            clock.set_tick_length(*pattern.rows[next].tick_length);
          ++next;
        }
        clock.next_tick();
      }
    }
  }
  return clock.position();
}

// The row at the song's first tick, or null.
const SongRow* first_row(const Song& song) {
  if (song.sequence.empty()) return nullptr;
  const Pattern& pattern = song.patterns[song.sequence.front().pattern];
  if (pattern.rows.empty() || pattern.rows.front().tick != 0) return nullptr;
  return &pattern.rows.front();
}

}  // namespace

SongPlayer::SongPlayer(const Song& song, const PlaySettings& settings)
    : song_(song),
      settings_(settings),
      clock_(settings.sample_rate, song.tick_length),
      dc_blocker_(settings.sample_rate),
      gain_(settings.sample_rate) {}

Outcome<std::unique_ptr<SongPlayer>> SongPlayer::open(std::shared_ptr<const MachineLibrary> library,
                                                      const Song& song,
                                                      const PlaySettings& settings) {
  const ParameterLayout& layout = library->layout();
  std::unique_ptr<SongPlayer> player(new (std::nothrow) SongPlayer(song, settings));
  if (!player) return diagnostic_in(library->path(), "out of memory");
  player->note_field_ = layout.find_track_param("Note");
  player->velocity_field_ = layout.find_track_param("Velocity");
  player->delay_field_ = layout.find_track_param("Delay");
  if (player->note_field_ == nullptr || player->velocity_field_ == nullptr ||
      player->delay_field_ == nullptr) {
    return diagnostic_in(library->path(),
                         "the machine has no Note, Velocity and Delay track "
                         "parameters to play a song with");
  }
  for (const auto* changes : {&song.initial_values, &settings.patch}) {
    for (const ParameterChange& c : *changes) {
      if (c.param < 0 || static_cast<size_t>(c.param) >= layout.globals().size()) {
        return diagnostic_in(library->path(),
                             "the song or patch sets a parameter the machine lacks");
      }
    }
  }
  player->song_samples_ = count_song_samples(song, settings.sample_rate);
  player->tail_left_ = static_cast<uint64_t>(
      std::llround(std::max(0.0, settings.tail_seconds) * settings.sample_rate));

  // The first tick's length goes into the timing record before initialise, as the
  // tracker host has it ready by then.
  TickClock first(settings.sample_rate, song.tick_length);
  const auto first_tick_samples = static_cast<int32_t>(first.next_tick());
  auto session = MachineSession::open(std::move(library), settings.sample_rate, song.track_count,
                                      first_tick_samples);
  if (!session) return session.error();
  player->session_ = std::move(session.value());
  player->globals_.assign(static_cast<size_t>(layout.global_block_size()), 0);
  player->settle(first_tick_samples);
  if (song.tick_count == 0) player->phase_ = Phase::Tail;
  return player;
}

void SongPlayer::settle(int32_t first_tick_samples) {
  // Every value of the first tick: the defaults, the song's own values, the patch, then
  // the first row's own changes, which are as much the song's starting point as its
  // `set` lines. They go out on a tick of their own without notes, and the machine
  // renders silence until their glides have come to rest (see kSettlingRenderCalls);
  // the first row's notes then start the output.
  const auto& globals = session_->library().layout().globals();
  for (const ParameterDescriptor& p : globals) write_field(globals_.data(), p, p.default_value);
  const SongRow* row = first_row(song_);
  const std::vector<ParameterChange>* layers[] = {&song_.initial_values, &settings_.patch,
                                                  row != nullptr ? &row->changes : nullptr};
  for (const auto* changes : layers) {
    if (changes == nullptr) continue;
    for (const ParameterChange& c : *changes) {
      write_field(globals_.data(), globals[static_cast<size_t>(c.param)], c.value);
    }
  }
  std::copy(globals_.begin(), globals_.end(), session_->global_values());
  write_track_rows(nullptr);
  session_->tick(first_tick_samples);
  std::vector<float> silence(kMaxRenderSamples);
  for (int32_t call = 0; call < kSettlingRenderCalls; ++call) {
    session_->render(silence.data(), kMaxRenderSamples);
  }
  if (row != nullptr && row->gain) gain_.jump_to(*row->gain);
}

void SongPlayer::write_track_rows(const SongRow* row) {
  for (int32_t track = 0; track < session_->track_count(); ++track) {
    uint8_t* bytes = session_->track_row(track);
    // A row without a note: note 0, the other fields their no-values (velocity 255, delay 0).
    for (const ParameterDescriptor& p : session_->library().layout().track_params()) {
      write_field(bytes, p, p.no_value);
    }
    if (row == nullptr) continue;
    for (const TrackCell& cell : row->cells) {
      if (cell.track != track) continue;
      write_field(bytes, *note_field_, cell.note);
      write_field(bytes, *velocity_field_, cell.velocity);
      write_field(bytes, *delay_field_, cell.delay);
    }
  }
}

void SongPlayer::start_tick() {
  const Pattern& pattern = song_.patterns[song_.sequence[entry_].pattern];
  const SongRow* row = nullptr;
  if (next_row_ < pattern.rows.size() && pattern.rows[next_row_].tick == pattern_tick_) {
    row = &pattern.rows[next_row_++];
  }
  if (row != nullptr && row->tick_length) clock_.set_tick_length(*row->tick_length);
  const int64_t samples = clock_.next_tick();

  const auto& globals = session_->library().layout().globals();
  for (const ParameterDescriptor& p : globals) write_field(globals_.data(), p, p.no_value);
  // The song's values are written as the pattern holds them, like a tracker writes its
  // cells, even when a value repeats the one in force (as the first row's do).
  if (row != nullptr) {
    for (const ParameterChange& c : row->changes) {
      write_field(globals_.data(), globals[static_cast<size_t>(c.param)], c.value);
    }
    if (row->gain && ticks_played_ > 0) gain_.move_to(*row->gain);
  }
  std::copy(globals_.begin(), globals_.end(), session_->global_values());
  write_track_rows(row);
  session_->tick(static_cast<int32_t>(samples));
  left_in_tick_ = samples;

  ++ticks_played_;
  if (++pattern_tick_ == pattern.length) {
    pattern_tick_ = 0;
    next_row_ = 0;
    if (++repeat_ == song_.sequence[entry_].repeats) {
      repeat_ = 0;
      ++entry_;
    }
  }
}

int32_t SongPlayer::render_block(float* out) {
  while (phase_ == Phase::Song && left_in_tick_ == 0) {
    if (ticks_played_ == song_.tick_count) {
      session_->stop();
      phase_ = Phase::Tail;
      break;
    }
    start_tick();
  }
  if (phase_ == Phase::Song) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(left_in_tick_, kMaxRenderSamples));
    session_->render(out, count);
    left_in_tick_ -= count;
    finish_block(out, count);
    return count;
  }
  if (phase_ == Phase::Tail && tail_left_ > 0) {
    const auto count = static_cast<int32_t>(
        std::min<uint64_t>(tail_left_, static_cast<uint64_t>(kMaxRenderSamples)));
    if (session_->render(out, count)) {
      tail_left_ -= static_cast<uint64_t>(count);
      finish_block(out, count);
      return count;
    }
  }
  phase_ = Phase::Done;
  return 0;
}

void SongPlayer::finish_block(float* out, int32_t count) {
  // The DC goes before the gain, so that a gain change never makes a DC step.
  if (settings_.remove_dc) dc_blocker_.process(out, static_cast<size_t>(count));
  gain_.process(out, static_cast<size_t>(count));
  rendered_ += static_cast<uint64_t>(count);
}
