// Where each tick starts, in samples, when a tick lasts a fraction of a sample count.
#pragma once

#include <cstdint>

// The duration of one tick in seconds, as the exact fraction seconds / per.
struct TickLength {
  uint64_t seconds = 60;
  uint64_t per = 480;  // 120 beats per minute at 4 ticks per beat

  // beats_per_minute x ticks_per_beat ticks in 60 seconds.
  static TickLength from_tempo(uint32_t beats_per_minute, uint32_t ticks_per_beat);
  // A MIDI tempo: microseconds per quarter note, split into ticks_per_beat ticks.
  static TickLength from_midi_tempo(uint32_t microseconds_per_beat, uint32_t ticks_per_beat);
  double in_seconds() const { return static_cast<double>(seconds) / static_cast<double>(per); }
  bool operator==(const TickLength&) const = default;
};

// Samples per tick = sample rate x seconds / per, usually not whole. The remainder is
// carried exactly, so at a constant tempo tick k starts at floor(k x exact) and a long
// song does not drift.
class TickClock {
 public:
  TickClock(int32_t sample_rate, TickLength length);

  // The length of every tick from the next one on. The carried fraction of a sample is
  // kept (rounded down to the new denominator), so a tempo change moves nothing by more
  // than a sample.
  void set_tick_length(TickLength length);
  // The length in samples of the next tick; advances to the tick after it.
  int64_t next_tick();
  // The sample at which the next tick starts.
  uint64_t position() const { return position_; }

 private:
  uint64_t numerator_;  // sample rate x seconds, reduced
  uint64_t per_;
  uint64_t remainder_ = 0;  // the carried fraction of a sample, in units of 1 / per_
  uint64_t position_ = 0;
  uint64_t sample_rate_;
};
