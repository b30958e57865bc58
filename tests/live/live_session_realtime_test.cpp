// The live session on the audio thread obtains no memory, counted by the counting heap.
#include <gtest/gtest.h>

#include "live/session_helpers.h"
#include "params/param_index.h"
#include "support/counting_heap.h"

namespace {

TEST(LiveSessionRealtime, PlayingNotesControllersAndEveryParameterObtainsNoMemory) {
  LiveSession session(48000);
  session.set_bend_range(7);
  std::vector<ScriptEvent> script;
  for (uint32_t i = 0; i < 60; ++i) {
    const uint32_t at = 10 + i * 501;
    const auto key = static_cast<uint8_t>(30 + (i * 7) % 90);
    script.push_back(note_on(at, key, static_cast<uint8_t>(1 + i * 2)));
    // Shape, mode and width changes each cost a table build, one per tick.
    script.push_back(control(at + 1, 1, static_cast<uint8_t>((i * 37) % 128)));
    script.push_back(control(at + 2, 74, static_cast<uint8_t>((i * 53) % 128)));
    for (int32_t param = 0; param < kGlobalParamCount; ++param) {
      const ParameterInfo& info = kParameters[param];
      const int32_t span = info.max_value - info.min_value + 1;
      script.push_back(set_raw(
          at + 3, param,
          info.min_value + static_cast<int32_t>((i * 7919u + 13u * static_cast<uint32_t>(param)) %
                                                static_cast<uint32_t>(span))));
    }
    if (i % 4 == 0) script.push_back(control(at + 4, 64, i % 8 == 0 ? 127 : 0));
    // Bends, volume and expression move the pitches and the output gain.
    script.push_back(pitch_bend(at + 6, static_cast<int32_t>((i * 4099u) % 16384u)));
    script.push_back(control(at + 7, i % 2 == 0 ? 7 : 11, static_cast<uint8_t>((i * 31) % 128)));
    if (i % 10 == 0) script.push_back(control(at + 8, 121, 0));
    if (i % 3 == 0) script.push_back(note_off(at + 300, key));
    if (i == 30) script.push_back(control(at + 5, 123, 0));
    if (i == 45) script.push_back(control(at + 5, 120, 0));
  }
  std::vector<float> out(40000);
  heap_counts.start_watching();
  play_into(session, script, out.data(), 40000, 97);
  heap_counts.stop_watching();
  EXPECT_EQ(heap_counts.allocations + heap_counts.releases, 0) << "allocations while playing";
  EXPECT_FALSE(all_zero(out, 0, out.size()));
}

}  // namespace
