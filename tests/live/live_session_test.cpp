// The live session: MIDI onto tracks and ticks, exactly as the machine would play the same rows.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "live/session_helpers.h"
#include "params/param_index.h"

namespace {

// Plays timed scripts of MIDI messages and raw parameter values into a live session and compares
// the output float for float. The reference is either render_ticks, which drives the machine
// directly from track rows, or another session given an equivalent script. An event at input
// sample s is expected in tick s / 128 with delay s % 128, and its sound comes out kLatency
// samples later. Sessions made by play_new have the DC filter off, since a filtered output could
// not equal the machine's own render.
constexpr int32_t kRate = 44100;
constexpr uint32_t kLatency = LiveSession::kLatency;

// The session's output from its latency on, against the machine's own render of `rows`.
void expect_plays_rows(const std::vector<float>& out, const std::vector<RowAt>& rows,
                       const RawValues& raw = default_raw_values(), int32_t rate = kRate) {
  // Rounds down to whole ticks. The callers pass lengths that are multiples of 128, such as 12800
  // for 100 ticks, so the render covers every index the comparison below reads.
  const auto ticks = static_cast<int64_t>(out.size() / LiveSession::kTickSamples);
  const std::vector<float> expected = render_ticks(rate, raw, rows, ticks);
  // A failing ASSERT leaves this helper only, and the calling test carries on with its next
  // statement.
  ASSERT_TRUE(all_zero(out, 0, kLatency));
  // Without this check a silent session would match a silent render and the test would prove
  // nothing.
  ASSERT_FALSE(all_zero(expected, 0, expected.size())) << "the rows should sound";
  size_t differ = 0;
  // The last kLatency samples of the render have no counterpart in the session's output and go
  // uncompared.
  for (size_t t = 0; t + kLatency < out.size(); ++t) {
    if (out[t + kLatency] != expected[t]) ++differ;
  }
  // Differences are counted and reported once, since a check per sample could print thousands of
  // failures.
  EXPECT_EQ(differ, 0u) << "samples that differ from the machine's render of the rows";
}

// One key and velocity with the row bytes they should become. Key 69 is octave 5, semitone 9 + 1 =
// 10, so 0x5a. An even spread of 1..127 onto 1..128 takes velocity 64 to 1 + 63 * 127 / 126 =
// 64.5, rounded to 65, while 1 stays 1 and 127 becomes 128.
struct NoteCase {
  uint32_t at;
  uint8_t key;
  uint8_t velocity;
  uint8_t note_byte;      // octave << 4 | semitone 1..12
  uint8_t velocity_byte;  // 1..127 onto 1..128
};

// The start samples 126, 127 and 128 lie on both sides of a tick boundary. Keys 120 and 127 would
// need octave 10, and the table expects them an octave lower: 0x91 and 0x98 in place of 0xa1 and
// 0xa8.
TEST(LiveSession, ANoteReachesItsTrackAtItsSampleWithTheMachinesNoteAndVelocity) {
  const NoteCase cases[] = {
      {0, 60, 100, 0x51, 101},  {1, 69, 127, 0x5a, 128},   {126, 0, 1, 0x01, 1},
      {127, 119, 64, 0x9c, 65}, {128, 57, 127, 0x4a, 128}, {1000, 120, 90, 0x91, 91},
      {4321, 127, 2, 0x98, 2},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "note at " << c.at << " key " << int{c.key});
    // The end falls in a much later tick than the start, so each gets a row of its own. A note at
    // 126 ends at 3126, which is tick 24 with delay 54.
    const uint32_t end = c.at + 3000;
    const auto out =
        play_new(kRate, {note_on(c.at, c.key, c.velocity), note_off(end, c.key)}, 12800);
    // The row with 255 in both bytes is the note's end. Both rows are on track 0, the first one a
    // new session hands out.
    expect_plays_rows(
        out, {{c.at / 128, 0, c.note_byte, c.velocity_byte, static_cast<uint8_t>(c.at % 128)},
              {end / 128, 0, 255, 255, static_cast<uint8_t>(end % 128)}});
  }
}

// A dense script shared by several tests. The pedal is down from sample 5 to 5000, and 24 notes
// start in that time, more than the sixteen tracks can hold, so tracks are stolen as well as
// sustained. The keys run from 40 to 80 without repeating, because 7 and 41 share no factor and i
// stays below 41.
std::vector<ScriptEvent> busy_script() {
  std::vector<ScriptEvent> s = {set_raw(0, kOsc2Mix, 20000), set_raw(0, kFilter1Emph, 25000),
                                set_raw(0, kRelease, 60)};
  s.push_back(control(5, 64, 127));
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t at = 37 + i * 211;
    s.push_back(
        note_on(at, static_cast<uint8_t>(40 + (i * 7) % 41), static_cast<uint8_t>(1 + i * 3)));
    s.push_back(control(at + 3, 74, static_cast<uint8_t>((i * 29) % 128)));
    s.push_back(control(at + 5, 1, static_cast<uint8_t>((i * 13) % 128)));
    if (i % 3 == 0) s.push_back(note_off(at + 90, static_cast<uint8_t>(40 + (i * 7) % 41)));
  }
  // Appended after notes that start as late as sample 8266, so the script is out of order until
  // the sort.
  s.push_back(control(5000, 64, 0));
  // play_into walks the script forward only and would deliver an early event late if it stood
  // behind a later one. std::sort may swap events of equal time, but here only the three settings
  // at sample 0 share one, and each goes to a different parameter.
  std::sort(s.begin(), s.end(),
            [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
  return s;
}

// The sizes include one sample, values just below, at and above a tick, and 1000, which is no
// multiple of 128. The vectors are compared with ==, so a single differing sample fails.
TEST(LiveSession, OutputIsTheSameForEveryHostBlockSize) {
  const auto script = busy_script();
  const auto reference = play_new(kRate, script, 20000, 4096);
  for (const uint32_t block : {1u, 13u, 64u, 127u, 128u, 129u, 1000u}) {
    EXPECT_EQ(play_new(kRate, script, 20000, block), reference) << "block " << block;
  }
}

TEST(LiveSession, WholeTicksPlayAsAdvanceDoesWithoutItsLatency) {
  // Events at tick starts, where advance gives them delay 0 as render_tick does.
  auto script = busy_script();
  // Rounding down keeps the order, so no new sort is needed: 37 becomes 0 and 248 becomes 128.
  for (ScriptEvent& e : script) e.at -= e.at % LiveSession::kTickSamples;
  constexpr uint32_t kTicks = 160;
  // The extra kLatency samples leave 160 full ticks after the latency, which the std::equal at the
  // end reads from its second range.
  const auto streamed = play_new(kRate, script, kTicks * LiveSession::kTickSamples + kLatency, 64);

  LiveSession session(kRate);
  session.set_dc_filter(false);
  std::vector<float> ticks(kTicks * LiveSession::kTickSamples);
  size_t next = 0;
  for (uint32_t tick = 0; tick < kTicks; ++tick) {
    // Hands over everything due at this tick before it is rendered. The test for equality works
    // only because each time is a multiple of 128; an event between two ticks would stop the loop
    // and hold back all that follow it.
    for (; next < script.size() && script[next].at == tick * LiveSession::kTickSamples; ++next) {
      const ScriptEvent& e = script[next];
      if (e.param >= 0) {
        session.set_parameter(e.param, e.raw);
      } else {
        session.midi(e.midi.data(), 3);
      }
    }
    session.render_tick(ticks.data() + tick * LiveSession::kTickSamples);
  }
  ASSERT_FALSE(all_zero(ticks, 0, ticks.size()));
  // The ticks rendered directly have no latency, so the streamed output is read from kLatency on.
  EXPECT_TRUE(std::equal(ticks.begin(), ticks.end(), streamed.begin() + kLatency));
}

// A track has one row per tick, so it can take one note or end in each. Whatever comes second has
// to wait, and loses its own delay by doing so.
TEST(LiveSession, ASecondEventForATrackInOneTickWaitsForTheNextTick) {
  // A note that ends in its own tick ends at the start of the next; a held key struck
  // again in the tick of its start restarts at the start of the next.
  const auto short_note = play_new(kRate, {note_on(10, 60), note_off(50, 60)}, 2560);
  // Samples 10 and 50 are both in tick 0. The end moves to tick 1 with delay 0, not 50.
  expect_plays_rows(short_note, {{0, 0, 0x51, 101, 10}, {1, 0, 255, 255, 0}});
  const auto struck_twice =
      play_new(kRate, {note_on(10, 60), note_on(20, 60, 50), note_off(700, 60)}, 2560);
  // The second strike keeps its own velocity, 50, though it starts late. The end at 700 is 5 * 128
  // + 60, so tick 5 with delay 60.
  expect_plays_rows(struck_twice,
                    {{0, 0, 0x51, 101, 10}, {1, 0, 0x51, 50, 0}, {5, 0, 255, 255, 60}});
}

// Gives the expected note byte for keys below 120. Key 40 is octave 3 and semitone 4 + 1, so 0x35.
// Higher keys would come out as octave 10, which is not what the session plays for them.
uint8_t note_byte(uint8_t key) { return static_cast<uint8_t>((key / 12) << 4 | (key % 12 + 1)); }

TEST(LiveSession, ANoteTakesThePlaceOfAnEndStillWaitingOnItsTrack) {
  // Sixteen held notes, one a tick, leave a released track the only free one.
  std::vector<ScriptEvent> script;
  std::vector<RowAt> rows;
  // Key 40 + i starts in tick i on track i with delay 10, so a key's track can be read off below:
  // key 45 is on track 5 and key 40 on track 0.
  for (uint8_t i = 0; i < 16; ++i) {
    script.push_back(note_on(128u * i + 10, static_cast<uint8_t>(40 + i)));
    rows.push_back({i, i, note_byte(static_cast<uint8_t>(40 + i)), 101, 10});
  }
  // An end in its own tick gives way to the note that takes its track in the same tick,
  // at that note's sample.
  script.push_back(note_off(20 * 128 + 30, 45));
  // Only this note's row is expected in tick 20. Track 5 has room for one row there, and the end
  // at sample 30 of the tick would be a second.
  script.push_back(note_on(20 * 128 + 60, 90, 127));
  rows.push_back({20, 5, note_byte(90), 128, 60});
  // An end pushed to the next tick gives way to the note too, which then starts that
  // tick without delay.
  script.push_back(note_on(22 * 128 + 10, 40));
  // Key 40 has just restarted on track 0 in tick 22, so its row is taken and this end can go out
  // in tick 23 at the earliest.
  script.push_back(note_off(22 * 128 + 20, 40));
  script.push_back(note_on(22 * 128 + 40, 91, 127));
  rows.push_back({22, 0, note_byte(40), 101, 10});
  // Key 91 takes over track 0 while the end of key 40 still waits. Tick 22 already has its row, so
  // the note starts in tick 23 with delay 0, and no 255 row appears.
  rows.push_back({23, 0, note_byte(91), 128, 0});
  expect_plays_rows(play_new(kRate, script, 6400), rows);
}

TEST(LiveSession, NotesTakeFreeTracksAndTheSeventeenthStealsTheOldest) {
  std::vector<ScriptEvent> script;
  std::vector<RowAt> rows;
  // The notes start 300 samples apart and none is released, so all sixteen tracks are in use when
  // the last one arrives.
  for (uint8_t i = 0; i < 17; ++i) {
    const uint32_t at = 300u * i + 5;
    const auto key = static_cast<uint8_t>(36 + 2 * i);
    script.push_back(note_on(at, key, 100));
    const auto note = static_cast<uint8_t>((key / 12) << 4 | (key % 12 + 1));
    // With i = 16 the track is 0 again, the one that has sounded longest. That note is at sample
    // 4805, which is tick 37 with delay 69.
    rows.push_back({at / 128, i % 16, note, 101, static_cast<uint8_t>(at % 128)});
  }
  // The stolen key's note-off finds no track; the others end on theirs.
  script.push_back(note_off(6000, 36));
  script.push_back(note_off(6100, 38));
  // Key 38 was the second note, on track 1. Sample 6100 is 47 * 128 + 84. No row is expected for
  // key 36, so the thief on track 0 must play on.
  rows.push_back({6100 / 128, 1, 255, 255, 6100 % 128});
  expect_plays_rows(play_new(kRate, script, 8960), rows);
}

TEST(LiveSession, TheSustainPedalHoldsNoteEndsUntilItLifts) {
  // The pedal values 100 and 10 are not the extremes, so the session has to judge them by a
  // threshold. The key goes up at 1000, and its end must come exactly where the pedal lifts, at
  // 5000.
  const auto pedalled = play_new(
      kRate, {control(0, 64, 100), note_on(100, 60), note_off(1000, 60), control(5000, 64, 10)},
      12800);
  const auto held = play_new(kRate, {note_on(100, 60), note_off(5000, 60)}, 12800);
  const auto released = play_new(kRate, {note_on(100, 60), note_off(1000, 60)}, 12800);
  EXPECT_EQ(pedalled, held);
  // Makes sure that the pedal changes the sound at all; otherwise the equality above would say
  // little.
  EXPECT_NE(pedalled, released);
  // The pedal of another channel holds nothing.
  const auto other_channel = play_new(
      kRate,
      {control(0, 64, 127, 3), note_on(100, 60), note_off(1000, 60), control(5000, 64, 0, 3)},
      12800);
  EXPECT_EQ(other_channel, released);
  // A key struck again while the pedal holds it sounds until its next end.
  const auto restruck = play_new(kRate,
                                 {control(0, 64, 127), note_on(100, 60), note_off(1000, 60),
                                  note_on(2000, 60), control(3000, 64, 0), note_off(6000, 60)},
                                 12800);
  // Striking key 60 again at 2000 cancels the end the pedal was holding back. No row is therefore
  // expected when the pedal lifts at 3000, only the one for the key's own end at 6000.
  expect_plays_rows(restruck, {{0, 0, 0x51, 101, 100},
                               {2000 / 128, 0, 0x51, 101, 2000 % 128},
                               {6000 / 128, 0, 255, 255, 6000 % 128}});
}

// At sample 3000 key 60 sounds only through the pedal and key 64 is still pressed. Both must end
// there although the pedal stays down, while key 67 on channel 1 plays on in both scripts.
TEST(LiveSession, AllNotesOffEndsTheChannelsHeldAndSustainedNotes) {
  const auto panicked =
      play_new(kRate,
               {control(0, 64, 127), note_on(100, 60), note_on(200, 64), note_on(300, 67, 100, 1),
                note_off(1000, 60), control(3000, 123, 0)},
               12800);
  const auto ended = play_new(kRate,
                              {note_on(100, 60), note_on(200, 64), note_on(300, 67, 100, 1),
                               note_off(3000, 60), note_off(3000, 64)},
                              12800);
  EXPECT_EQ(panicked, ended);
}

TEST(LiveSession, AllSoundOffSilencesEvenALongReleaseAtOnce) {
  for (const int32_t rate : {22050, 44100, 192000}) {
    SCOPED_TRACE(rate);
    const std::vector<ScriptEvent> notes = {set_raw(0, kRelease, 128), note_on(100, 60),
                                            note_on(150, 67)};
    // A copy, so that the same notes without the cut stay available for comparison.
    auto cut_script = notes;
    cut_script.push_back(control(2000, 120, 0));
    // A note after the cut releases as set again.
    cut_script.push_back(note_on(6000, 72));
    cut_script.push_back(note_off(7000, 72));
    const auto cut = play_new(rate, cut_script, 20000);
    const auto uncut = play_new(rate, notes, 20000);
    // Allows four ticks, 512 samples, after the cut for the sound to die away. From there to the
    // next note, each sample must be exactly zero.
    const size_t quiet_from = 2000 + kLatency + 4 * LiveSession::kTickSamples;
    EXPECT_TRUE(all_zero(cut, quiet_from, 6000 + kLatency));
    // The same stretch sounds without the cut, so the silence above is the controller's doing.
    EXPECT_FALSE(all_zero(uncut, quiet_from, 6000 + kLatency));
    // Still sounding long after its end, as a release of 27.7 s does.
    EXPECT_FALSE(all_zero(cut, 7000 + kLatency + 10000, 20000));
  }
}

// Controller values 0 and 127 must reach the ends of each parameter's range, such as 32767 for the
// cutoff or 128 for the release. The value can be read back at once, without rendering a tick.
TEST(LiveSession, MappedControllersSetTheirParametersAndOthersNothing) {
  LiveSession session(kRate);
  const RawValues defaults = default_raw_values();
  struct Case {
    uint8_t number, value;
    int32_t param, raw;
  };
  const Case cases[] = {
      {74, 0, kFilter1Cut, 0}, {74, 127, kFilter1Cut, 32767}, {1, 127, kOsc1Shape, 32767},
      {73, 0, kAttack, 0},     {72, 127, kRelease, 128},      {71, 0, kFilter1Emph, 0},
  };
  for (const Case& c : cases) {
    const uint8_t message[3] = {0xb0, c.number, c.value};
    session.midi(message, 3);
    EXPECT_EQ(session.parameter(c.param), c.raw) << int{c.number};
  }
  const uint8_t unmapped[3] = {0xb0, 2, 99};
  session.midi(unmapped, 3);
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    // These five were changed by the cases above. All others must still hold their defaults, which
    // catches both an effect of controller 2 and a mapped controller that writes to a second
    // parameter.
    const bool mapped =
        i == kFilter1Cut || i == kOsc1Shape || i == kAttack || i == kRelease || i == kFilter1Emph;
    if (!mapped) {
      EXPECT_EQ(session.parameter(i), defaults[static_cast<size_t>(i)]) << i;
    }
  }
}

// The first half sets every parameter at sample 0 and expects the values in force from tick 0. The
// second checks that values outside a range are held at its nearer end, so mode 7 becomes 1 and
// cutoff -5 becomes 0.
TEST(LiveSession, ParametersGoOutOnTheFirstTickAndStayWithinTheirRanges) {
  RawValues raw = default_raw_values();
  raw[kOsc2Mix] = 30000;
  raw[kFilter1Cut] = 9000;
  raw[kOsc1Mode] = 1;
  raw[kSustain] = 128;
  std::vector<ScriptEvent> script;
  for (int32_t i = 0; i < kGlobalParamCount; ++i)
    script.push_back(set_raw(0, i, raw[static_cast<size_t>(i)]));
  script.push_back(note_on(300, 48));
  expect_plays_rows(play_new(kRate, script, 6400), {{2, 0, 0x41, 101, 300 - 256}}, raw);

  LiveSession session(kRate);
  session.set_parameter(kOsc1Mode, 7);
  session.set_parameter(kFilter1Cut, -5);
  session.set_parameter(kOsc1Pitch, 40000);
  EXPECT_EQ(session.parameter(kOsc1Mode), 1);
  EXPECT_EQ(session.parameter(kFilter1Cut), 0);
  EXPECT_EQ(session.parameter(kOsc1Pitch), 32768);
}

TEST(LiveSession, RestartPlaysLikeANewSessionWithTheSameParameters) {
  LiveSession used(kRate);
  // Leaves the session in disorder on purpose: notes are still held, and 9000 samples end in the
  // middle of a tick.
  play(used, busy_script(), 9000, 64);
  used.set_parameter(kFilter1Cut, 12000);
  used.restart();
  ASSERT_EQ(used.parameter(kFilter1Cut), 12000);
  // The script's values and controllers, as the used session still holds them.
  LiveSession fresh(kRate);
  for (int32_t i = 0; i < kGlobalParamCount; ++i) fresh.set_parameter(i, used.parameter(i));
  const std::vector<ScriptEvent> script = {note_on(40, 55), note_off(3000, 55)};
  // Script times count from the start of each play call, so both sessions get the note at their
  // sample 40. Neither calls set_dc_filter, so both run with the same filter setting.
  EXPECT_EQ(play(used, script, 8000, 64), play(fresh, script, 8000, 64));
}

// The messages include ones cut short, data bytes with the top bit set, a first byte that is no
// status, a centred bend and the end of a key that was never struck.
TEST(LiveSession, MessagesItDoesNotPlayLeaveItSilent) {
  LiveSession session(kRate);
  const std::vector<std::vector<uint8_t>> messages = {
      {0xf0, 0x7e, 0x7f}, {0x90, 60},   {0x90, 0x80, 100}, {0x90, 60, 0x90}, {0x3c, 0x40, 0x00},
      {0xe0, 0x00, 0x40}, {0xc0, 5, 0}, {0xa0, 60, 100},   {0x80, 61, 0},    {0xff, 0xff, 0xff},
  };
  for (const auto& m : messages) session.midi(m.data(), static_cast<uint32_t>(m.size()));
  session.midi(nullptr, 3);
  // Filled with ones, so the check passes only if advance really writes the zeros.
  std::vector<float> out(4096, 1.0f);
  session.advance(out.data(), 4096);
  EXPECT_TRUE(all_zero(out, 0, out.size()));
  session.advance(nullptr, 1000);  // samples may be dropped
  session.advance(out.data(), 0);
}

// Settling here must equal what render_ticks does when settled: the values go out on a tick
// without notes, then kSettlingRenderCalls renders are thrown away before tick 0.
TEST(LiveSession, SettlingPutsEveryValueInForceBeforeTheFirstNote) {
  RawValues raw = default_raw_values();
  raw[kOsc1Shape] = 32767;  // the longest shape glide
  raw[kOsc2Width] = 0;
  raw[kOsc2Mix] = 25000;
  raw[kFilter1Cut] = 0;
  raw[kOsc1Mode] = 1;
  LiveSession session(kRate);
  session.set_dc_filter(false);
  for (int32_t i = 0; i < kGlobalParamCount; ++i)
    session.set_parameter(i, raw[static_cast<size_t>(i)]);
  session.settle();
  const std::vector<RowAt> rows = {{0, 0, 0x4a, 101, 3}, {20, 0, 255, 255, 0}};
  const auto out = play(session, {note_on(3, 57), note_off(20 * 128, 57)}, 12800, 64);
  const auto expected = render_ticks(kRate, raw, rows, 100, {}, true);
  size_t differ = 0;
  // Each comparison adds 0 or 1 to the count.
  for (size_t t = 0; t + kLatency < out.size(); ++t) differ += out[t + kLatency] != expected[t];
  EXPECT_EQ(differ, 0u);
  // Unsettled, the same values glide in under the note.
  EXPECT_NE(expected, render_ticks(kRate, raw, rows, 100));
}

// Bends take effect from the start of the tick they fall in: 300 is in tick 2, 1000 in tick 7 and
// 1500 in tick 11. The centring bend comes on channel 3 and still moves the pitches of the note on
// channel 0.
TEST(LiveSession, PitchBendWritesBothOscillatorPitchesBentOnItsTick) {
  // The scales the session bends on: the pitch curve as the ports show it.
  auto scale_of = [](int32_t param) {
    const PitchScale::Range d{kParameters[param].min_value, kParameters[param].max_value};
    return PitchScale::from_curve(d, [&](int32_t v) { return to_physical(parameter(param), v); });
  };
  const auto osc1 = scale_of(kOsc1Pitch), osc2 = scale_of(kOsc2Pitch);
  ASSERT_NE(osc1, nullptr);
  ASSERT_NE(osc2, nullptr);
  RawValues raw = default_raw_values();
  raw[kOsc2Mix] = 20000;
  raw[kOsc2Pitch] = 20000;
  std::vector<ScriptEvent> script = {
      set_raw(0, kOsc2Mix, 20000), set_raw(0, kOsc2Pitch, 20000), note_on(10, 60),
      pitch_bend(300, 16383),      pitch_bend(1000, 8192, 3),     pitch_bend(1500, 0)};
  LiveSession session(kRate);
  session.set_dc_filter(false);
  auto out = play(session, script, 3200, 64);
  // 3200 samples are 25 whole ticks, so the new range shows from tick 25 on without a new bend
  // message.
  session.set_bend_range(12);  // takes the latest bend along: a full bend down of an octave
  std::vector<float> more(3200);
  play_into(session, {}, more.data(), 3200, 64);
  out.insert(out.end(), more.begin(), more.end());
  // Bends start from each oscillator's set pitch, 16384 and 20000, not from the previous bent
  // value. The centre therefore brings back exactly those numbers in tick 7.
  const std::vector<ValueAt> values = {{2, kOsc1Pitch, osc1->bend(16384, 2).raw},
                                       {2, kOsc2Pitch, osc2->bend(20000, 2).raw},
                                       {7, kOsc1Pitch, 16384},
                                       {7, kOsc2Pitch, 20000},
                                       {11, kOsc1Pitch, osc1->bend(16384, -2).raw},
                                       {11, kOsc2Pitch, osc2->bend(20000, -2).raw},
                                       {25, kOsc1Pitch, 0} /* an octave down: the machine's end */,
                                       {25, kOsc2Pitch, osc2->bend(20000, -12).raw}};
  const auto expected = render_ticks(kRate, raw, {{0, 0, 0x51, 101, 10}}, 50, values);
  size_t differ = 0;
  for (size_t t = 0; t + kLatency < out.size(); ++t) differ += out[t + kLatency] != expected[t];
  EXPECT_EQ(differ, 0u);
}

TEST(LiveSession, BendsOnTheSamePitchesAsOurHostReadsFromTheMachinesTexts) {
  // tesslo reads the pitch of each raw value from the display, to four decimals; the plug-in
  // takes it from the engine's curve. Both must agree to that rounding everywhere.
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(),
                                                       [](Machine* m) { m->destroy(1); });
  for (const int32_t param : {kOsc1Pitch, kOsc2Pitch}) {
    const PitchScale::Range d{kParameters[param].min_value, kParameters[param].max_value};
    const auto shown = PitchScale::from_display(d, [&](int32_t v) {
      return std::string(machine->describe_value(static_cast<uint32_t>(param), v));
    });
    const auto curve =
        PitchScale::from_curve(d, [&](int32_t v) { return to_physical(parameter(param), v); });
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(curve, nullptr);
    double worst = 0.0;
    for (int32_t raw = d.min_value; raw <= d.max_value; ++raw) {
      worst = std::max(worst, std::fabs(shown->semitones(raw) - curve->semitones(raw)));
    }
    // Half a unit of the fourth decimal is 0.00005, the most that rounding the text can add. The
    // 1e-12 covers the error of the double arithmetic.
    EXPECT_LE(worst, 0.00005 + 1e-12) << kParameters[param].name;
  }
  // A curve that falls, or that has a NaN anywhere, cannot be turned back from pitch to raw value,
  // so no scale is made and the result is null.
  const PitchScale::Range small{0, 3};
  EXPECT_EQ(PitchScale::from_curve(small, [](int32_t v) { return -1.0 * v; }), nullptr);
  EXPECT_EQ(PitchScale::from_curve(
                small, [](int32_t v) { return v == 2 ? std::nan("") : double{1.0 * v}; }),
            nullptr);
}

}  // namespace
