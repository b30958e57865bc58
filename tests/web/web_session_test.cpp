// The browser's session: keys and raw values become the rows and blocks of one tick each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "host/midi_notes.h"
#include "lv2/session_helpers.h"
#include "params/param_index.h"
#include "web/web_api.h"
#include "web/web_session.h"

namespace {

// Renders are compared sample by sample: play() drives a WebSession from a list of steps, and
// render_ticks plays the track rows those steps should turn into. Equality is exact, so a key that
// lands on another track or tick shows up as differing samples. One test compares play() with
// itself, with and without a value change. The last two handle a session directly, one with bad
// input and one through the zu_web functions from create to destroy.
constexpr int32_t kRate = 48000;
constexpr int64_t kTicks = 300;

// Something to do before a tick renders.
struct Step {
  int64_t tick;
  enum { kOn, kOff, kSet } kind;
  // For kOn these are key and velocity, for kOff the key alone, for kSet the parameter index and
  // its raw value.
  int32_t a;
  int32_t b = 0;
};

// Steps due on a tick are applied in list order, then the tick is rendered, so a step is heard
// from its own tick on. The list need not be sorted by tick, but steps on the same tick keep their
// order, and a step at or past `ticks` is never applied.
std::vector<float> play(const std::vector<Step>& steps, int64_t ticks = kTicks) {
  WebSession session(kRate);
  std::vector<float> out;
  for (int64_t tick = 0; tick < ticks; ++tick) {
    for (const Step& s : steps) {
      if (s.tick != tick) continue;
      if (s.kind == Step::kOn) session.note_on(s.a, s.b);
      if (s.kind == Step::kOff) session.note_off(s.a);
      if (s.kind == Step::kSet) session.set_parameter(s.a, s.b);
    }
    session.render_tick();
    out.insert(out.end(), session.tick_buffer(), session.tick_buffer() + WebSession::kTickSamples);
  }
  return out;
}

uint8_t note_of(int key) { return note_byte_of_key(playable_key(key)); }

// Differing lengths count as one difference, so a render that is merely cut short cannot pass as
// equal.
size_t differing(const std::vector<float>& a, const std::vector<float>& b) {
  size_t count = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

TEST(WebSession, PlaysNotesAndValuesAsTheHostWouldWithOneRenderPerTick) {
  // A chord takes the free tracks in turn; a note-off ends its own track; velocity 0
  // ends a note too; a key above B-8 sounds an octave lower; a value changed while a
  // note holds reaches the machine on its tick.
  const auto out = play({
      {0, Step::kSet, kOsc2Mix, 20000},
      {0, Step::kOn, 57, 100},
      {0, Step::kOn, 64, 127},
      {3, Step::kOn, 124, 1},
      {120, Step::kOff, 64},
      {150, Step::kOn, 57, 0},
      {200, Step::kSet, kFilter1Cut, 15000},
      {200, Step::kSet, kOsc1Shape, 9000},
  });
  RawValues raw = default_raw_values();
  raw[kOsc2Mix] = 20000;
  // A row is tick, track, note, velocity, delay, and 255 as the note ends the track's note. Key 57
  // took track 0 and key 64 track 1, so the note-off at tick 120 must land on track 1.
  const auto expected = render_ticks(kRate, raw,
                                     {{0, 0, note_of(57), velocity_of(100), 0},
                                      {0, 1, note_of(64), velocity_of(127), 0},
                                      {3, 2, note_of(124), velocity_of(1), 0},
                                      {120, 1, 255, 255, 0},
                                      {150, 0, 255, 255, 0}},
                                     kTicks);
  // render_ticks writes values on the first tick only, so the renders agree up to the
  // change and differ from it on.
  const auto change = static_cast<std::ptrdiff_t>(200 * WebSession::kTickSamples);
  // Two silent renders would also be equal, so the expected one must sound first.
  ASSERT_FALSE(all_zero(expected, 0, expected.size()));
  EXPECT_EQ(differing({out.begin(), out.begin() + change}, {expected.begin(), expected.begin() + change}), 0u);
  EXPECT_NE(differing({out.begin() + change, out.end()}, {expected.begin() + change, expected.end()}), 0u);
}

TEST(WebSession, AValueTakesEffectFromTheTickItIsSetBefore) {
  // Nothing changes before it; setting the value a parameter already has changes nothing.
  const auto steady = play({{0, Step::kOn, 45, 100}, {40, Step::kSet, kFilter1Cut, 32767}});
  const auto plain = play({{0, Step::kOn, 45, 100}});
  EXPECT_EQ(differing(steady, plain), 0u);
  const auto moved = play({{0, Step::kOn, 45, 100}, {40, Step::kSet, kFilter1Cut, 9000}});
  const auto change = static_cast<std::ptrdiff_t>(40 * WebSession::kTickSamples);
  EXPECT_EQ(differing({moved.begin(), moved.begin() + change}, {plain.begin(), plain.begin() + change}), 0u);
  // The samples before tick 40 were just found equal, so a difference here lies in tick 40 or
  // later.
  EXPECT_NE(differing(moved, plain), 0u);
}

// Both steps arrive before tick 10 renders, but a track has one row per tick. The start takes row
// 10 and the end waits for row 11.
TEST(WebSession, ANoteStartedAndEndedBetweenTwoTicksSoundsForOneTick) {
  const auto out = play({{10, Step::kOn, 60, 90}, {10, Step::kOff, 60}}, 100);
  const auto expected = render_ticks(kRate, default_raw_values(),
                                     {{10, 0, note_of(60), velocity_of(90), 0}, {11, 0, 255, 255, 0}},
                                     100);
  ASSERT_FALSE(all_zero(expected, 0, expected.size()));
  EXPECT_EQ(differing(out, expected), 0u);
}

TEST(WebSession, InputOutOfRangeIsIgnoredOrClamped) {
  WebSession session(kRate);
  for (const auto& [key, velocity] : {std::pair{-1, 100}, {128, 100}, {60, 128}, {60, -1}}) {
    session.note_on(key, velocity);
  }
  session.note_off(-5);
  session.note_off(300);
  session.set_parameter(-1, 5);
  session.set_parameter(kGlobalParamCount, 5);
  // An index out of range is ignored and reads back as 0, while a value out of range is clamped:
  // 40000 becomes 32767 and -3 becomes 0.
  session.set_parameter(kOsc1Shape, 40000);
  session.set_parameter(kOsc1Mode, -3);
  EXPECT_EQ(session.parameter(kOsc1Shape), 32767);
  EXPECT_EQ(session.parameter(kOsc1Mode), 0);
  EXPECT_EQ(session.parameter(kGlobalParamCount), 0);
  bool sounded = false;
  // render_tick() stands on the left of || so that it runs on every pass, whatever `sounded`
  // already holds.
  for (int i = 0; i < 50; ++i) sounded = session.render_tick() || sounded;
  EXPECT_FALSE(sounded);
}

TEST(WebApi, ASessionPlaysThroughTheFunctionsAndNullIsHarmless) {
  ZuWebSession* session = zu_web_create(kRate);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(zu_web_parameter_count(), kGlobalParamCount);
  EXPECT_STREQ(zu_web_parameter_name(kFilter1Cut), "Filter1Cut");
  EXPECT_STREQ(zu_web_parameter_name(-1), "");
  EXPECT_EQ(zu_web_parameter_max(kOsc1Pitch), 32768);
  EXPECT_EQ(zu_web_parameter_default(kSustain), 50);
  // Fetched once, before the first render, and read after each tick: callers may keep this pointer
  // for the session's life.
  const float* buffer = zu_web_tick_buffer(session);
  zu_web_note_on(session, 69, 100);
  int32_t sounded = 0;
  float peak = 0.0f;
  for (int i = 0; i < 20; ++i) {
    sounded += zu_web_render_tick(session);
    for (int k = 0; k < zu_web_tick_samples(); ++k) peak = std::max(peak, std::fabs(buffer[k]));
  }
  EXPECT_EQ(sounded, 20);
  EXPECT_GT(peak, 0.01f);
  EXPECT_EQ(zu_web_tick_buffer(session), buffer) << "the buffer must stay where it is";
  zu_web_destroy(session);

  zu_web_set_parameter(nullptr, 0, 0);
  zu_web_note_on(nullptr, 60, 100);
  zu_web_note_off(nullptr, 60);
  EXPECT_EQ(zu_web_render_tick(nullptr), 0);
  EXPECT_EQ(zu_web_tick_buffer(nullptr), nullptr);
  zu_web_destroy(nullptr);
}

}  // namespace
