// The exact tick accumulator.
#include "host/tick_clock.h"

#include <numeric>

namespace {

TickLength reduced(uint64_t seconds, uint64_t per) {
  const uint64_t g = std::gcd(seconds, per);
  return g == 0 ? TickLength{seconds, per} : TickLength{seconds / g, per / g};
}

}  // namespace

TickLength TickLength::from_tempo(uint32_t beats_per_minute, uint32_t ticks_per_beat) {
  return reduced(60, uint64_t{beats_per_minute} * ticks_per_beat);
}

TickLength TickLength::from_midi_tempo(uint32_t microseconds_per_beat, uint32_t ticks_per_beat) {
  return reduced(microseconds_per_beat, uint64_t{1000000} * ticks_per_beat);
}

TickClock::TickClock(int32_t sample_rate, TickLength length)
    : numerator_(0), per_(1), sample_rate_(static_cast<uint64_t>(sample_rate)) {
  set_tick_length(length);
  remainder_ = 0;
}

void TickClock::set_tick_length(TickLength length) {
  const TickLength r = reduced(sample_rate_ * length.seconds, length.per);
  // MIDI tempos keep seconds below 2^24 and per below 2^32 (at most 256 ticks per
  // beat), so the rescaled remainder and sample rate x seconds stay inside 64 bits.
  remainder_ = r.per == 0 ? 0 : remainder_ * r.per / per_;
  numerator_ = r.seconds;
  per_ = r.per == 0 ? 1 : r.per;
}

int64_t TickClock::next_tick() {
  const uint64_t total = remainder_ + numerator_;
  const uint64_t samples = total / per_;
  remainder_ = total % per_;
  position_ += samples;
  return static_cast<int64_t>(samples);
}
