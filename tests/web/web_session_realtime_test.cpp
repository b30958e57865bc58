// The browser's session obtains no memory while it plays, counted by the counting heap.
#include <gtest/gtest.h>

#include "params/param_index.h"
#include "plugin/parameter_table.h"
#include "support/counting_heap.h"
#include "web/web_session.h"

namespace {

TEST(WebSessionRealtime, PlayingNotesAndEveryParameterObtainsNoMemory) {
  WebSession session(48000);
  heap_counts.start_watching();
  float peak = 0.0f;
  for (int32_t tick = 0; tick < 2000; ++tick) {
    // Up to 20 keys over 16 tracks, so notes are stolen too; every parameter moves,
    // and each shape, mode or width change costs a table build.
    if (tick % 7 == 0) session.note_on(30 + (tick * 11) % 90, 1 + tick % 127);
    if (tick % 11 == 0) session.note_off(30 + ((tick - 44) * 11) % 90);
    for (int32_t param = 0; param < kGlobalParamCount; ++param) {
      const ParameterInfo& info = kParameters[param];
      const int32_t span = info.max_value - info.min_value + 1;
      if ((tick + param) % 13 == 0) session.set_parameter(param, info.min_value + (tick * 7919 + param * 13) % span);
    }
    session.render_tick();
    for (int32_t k = 0; k < WebSession::kTickSamples; ++k) peak = std::max(peak, std::abs(session.tick_buffer()[k]));
  }
  heap_counts.stop_watching();
  EXPECT_EQ(heap_counts.allocations + heap_counts.releases, 0) << "allocations while playing";
  EXPECT_GT(peak, 0.0f);
}

}  // namespace
