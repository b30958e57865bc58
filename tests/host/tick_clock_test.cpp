// The tick accumulator: exact tick starts at constant tempo, bounded error across changes.
#include <gtest/gtest.h>

#include "host/tick_clock.h"

namespace {

struct Tempo {
  int32_t rate;
  uint32_t beats_per_minute;
  uint32_t ticks_per_beat;
};

void PrintTo(const Tempo& t, std::ostream* os) {
  *os << t.rate << " Hz, " << t.beats_per_minute << " bpm x " << t.ticks_per_beat;
}

class TickClockDrift : public testing::TestWithParam<Tempo> {};

TEST_P(TickClockDrift, TickKStartsAtFloorOfKTimesTheExactLength) {
  const Tempo t = GetParam();
  TickClock clock(t.rate, TickLength::from_tempo(t.beats_per_minute, t.ticks_per_beat));
  // Samples per tick = rate x 60 / (bpm x tpb); over ten million ticks (days of music at
  // these tempos) every start is the closed form, exactly.
  const uint64_t numerator = uint64_t(t.rate) * 60;
  const uint64_t denominator = uint64_t(t.beats_per_minute) * t.ticks_per_beat;
  for (uint64_t k = 1; k <= 10'000'000; ++k) {
    clock.next_tick();
    if (k % 999'983 == 0 || k == 10'000'000) {
      ASSERT_EQ(clock.position(), k * numerator / denominator) << "tick " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tempos, TickClockDrift,
                         testing::Values(Tempo{44100, 120, 4}, Tempo{44100, 125, 6},
                                         Tempo{48000, 97, 7}, Tempo{22050, 500, 32},
                                         Tempo{96000, 16, 1}));

TEST(TickClock, LengthsOfConsecutiveTicksDifferByAtMostOneSample) {
  TickClock clock(44100, TickLength::from_tempo(133, 3));  // 6631.58 samples a tick
  for (int k = 0; k < 1000; ++k) {
    const int64_t n = clock.next_tick();
    ASSERT_TRUE(n == 6631 || n == 6632) << n;
  }
}

TEST(TickClock, MidiTempoEqualsTheSameTempoInBeatsPerMinute) {
  EXPECT_EQ(TickLength::from_midi_tempo(500000, 16), TickLength::from_tempo(120, 16));
}

TEST(TickClock, TempoChangeKeepsTheCarriedFractionWithinOneSample) {
  // 100 ticks at 120 then 100 at 90 beats per minute (4 ticks a beat) at 44100 Hz.
  TickClock clock(44100, TickLength::from_tempo(120, 4));
  for (int k = 0; k < 100; ++k) clock.next_tick();
  clock.set_tick_length(TickLength::from_tempo(90, 4));
  for (int k = 0; k < 100; ++k) clock.next_tick();
  const double exact = 100 * 5512.5 + 100 * 7350.0;
  EXPECT_LE(std::abs(static_cast<double>(clock.position()) - exact), 1.0);
}

}  // namespace
