// The browser's engine obtains no memory while it plays, live or a song, by the counting heap.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "params/param_index.h"
#include "plugin/parameter_table.h"
#include "support/counting_heap.h"
#include "web/web_api.h"

namespace {

TEST(WebRealtime, PlayingMidiAndEveryParameterObtainsNoMemory) {
  std::unique_ptr<ZuWebSession, void (*)(ZuWebSession*)> session(zu_web_create(48000),
                                                                 zu_web_destroy);
  ASSERT_NE(session, nullptr);
  zu_web_settle(session.get());
  const float* buffer = zu_web_tick_buffer(session.get());
  heap_counts.start_watching();
  float peak = 0.0f;
  for (int32_t tick = 0; tick < 2000; ++tick) {
    // Up to 20 keys over 16 tracks, so notes are stolen; pedal, bend and controllers;
    // every parameter moves, and each shape, mode or width change costs a table build.
    if (tick % 7 == 0) zu_web_midi(session.get(), 0x90, 30 + (tick * 11) % 90, 1 + tick % 127);
    if (tick % 11 == 0) zu_web_midi(session.get(), 0x80, 30 + ((tick - 44) * 11) % 90, 0);
    if (tick % 97 == 0) zu_web_midi(session.get(), 0xb0, 64, tick % 194 == 0 ? 127 : 0);
    if (tick % 13 == 0) zu_web_midi(session.get(), 0xe0, tick % 128, (tick / 13) % 128);
    if (tick % 17 == 0) zu_web_midi(session.get(), 0xb0, 74, tick % 128);
    for (int32_t param = 0; param < kGlobalParamCount; ++param) {
      const ParameterInfo& info = kParameters[static_cast<size_t>(param)];
      const int32_t span = info.max_value - info.min_value + 1;
      if ((tick + param) % 13 == 0) {
        zu_web_set_parameter(session.get(), param,
                             info.min_value + (tick * 7919 + param * 13) % span);
      }
    }
    zu_web_render_tick(session.get());
    for (int32_t k = 0; k < zu_web_tick_samples(); ++k) peak = std::max(peak, std::fabs(buffer[k]));
  }
  heap_counts.stop_watching();
  EXPECT_EQ(heap_counts.allocations + heap_counts.releases, 0) << "allocations while playing";
  EXPECT_GT(peak, 0.0f);
}

TEST(WebRealtime, ReadingASongObtainsNoMemoryOnceItIsOpen) {
  // Shape values change on every tick, so the song's machine builds a table on every call.
  std::string text = "tempo 300\nticks-per-beat 8\ntracks 4\n\npattern a\n";
  for (int row = 0; row < 64; ++row) {
    text += row % 8 == 0 ? "C-3 | E-4 | G-4 | B-5 |" : "    |     |     |     |";
    text += " Osc1Shape=" + std::to_string((row * 4099) % 32768) +
            " Osc2Strength=" + std::to_string((row * 7001) % 32768) + "\n";
  }
  text += "end\nsequence a x4\n";
  ZuWebText* problem = nullptr;
  std::unique_ptr<ZuWebSong, void (*)(ZuWebSong*)> song(
      zu_web_song_open(text.data(), static_cast<int32_t>(text.size()), 48000, nullptr, &problem),
      zu_web_song_destroy);
  ASSERT_NE(song, nullptr) << zu_web_text_data(problem);
  heap_counts.start_watching();
  int64_t samples = 0;
  while (const int32_t n = zu_web_song_read(song.get(), 128)) samples += n;
  heap_counts.stop_watching();
  EXPECT_EQ(heap_counts.allocations + heap_counts.releases, 0) << "allocations while playing";
  EXPECT_GE(samples, static_cast<int64_t>(zu_web_song_samples(song.get())));
}

}  // namespace
