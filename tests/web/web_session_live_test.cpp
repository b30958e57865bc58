// The browser's session sounds as the LV2 plug-in does, a tick sooner: same keys, tracks and values.
#include <gtest/gtest.h>

#include "lv2/session_helpers.h"
#include "params/param_index.h"
#include "web/web_session.h"

namespace {

TEST(WebSessionLive, SoundsAsTheLivePluginWithoutItsLatency) {
  constexpr int32_t kRate = 44100;
  constexpr uint32_t kTick = WebSession::kTickSamples;
  constexpr int32_t kTicks = 600;
  // Events fall on tick starts, where the plug-in gives them delay 0 as the session does.
  std::vector<ScriptEvent> script = {set_raw(0, kOsc2Mix, 22000), set_raw(0, kFilter1Emph, 24000)};
  WebSession session(kRate);
  session.set_parameter(kOsc2Mix, 22000);
  session.set_parameter(kFilter1Emph, 24000);
  std::vector<float> out;
  for (int32_t tick = 0; tick < kTicks; ++tick) {
    // Twenty keys over sixteen tracks: later notes steal the oldest.
    if (tick % 9 == 0 && tick < 180) {
      const auto key = static_cast<uint8_t>(36 + (tick * 5) % 70);
      const auto velocity = static_cast<uint8_t>(20 + tick % 100);
      script.push_back(note_on(static_cast<uint32_t>(tick) * kTick, key, velocity));
      session.note_on(key, velocity);
    }
    if (tick % 25 == 0 && tick > 0) {
      const auto key = static_cast<uint8_t>(36 + ((tick - 50) * 5) % 70);
      script.push_back(note_off(static_cast<uint32_t>(tick) * kTick, key));
      session.note_off(key);
    }
    if (tick == 300) {
      script.push_back(set_raw(300 * kTick, kOsc1Shape, 14000));
      session.set_parameter(kOsc1Shape, 14000);
    }
    session.render_tick();
    out.insert(out.end(), session.tick_buffer(), session.tick_buffer() + kTick);
  }
  const auto live = play_new(kRate, script, kTicks * kTick + LiveSession::kLatency, 128);
  ASSERT_FALSE(all_zero(out, 0, out.size()));
  size_t differ = 0;
  for (size_t i = 0; i < out.size(); ++i) differ += out[i] != live[i + LiveSession::kLatency] ? 1 : 0;
  EXPECT_EQ(differ, 0u) << "samples that differ from the plug-in's, a latency later";
}

}  // namespace
