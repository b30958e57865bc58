// How the host drives a machine, watched through the recording fake machine.
#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "host/fake_machine.h"
#include "host/song_player.h"
#include "host/song_text.h"
#include "playback/settling.h"

namespace {

// Two ticks carry notes and values, the third ends both notes; the pattern plays twice.
constexpr const char* kSong = R"(tempo 120
ticks-per-beat 4
tracks 2
set Level=2000 Cut=700
pattern a
C-4 v100 | ---    | Cut=100
---      | D-4 d64 |
off      | off    | Level=3000
---      | ---    |
end
sequence a x2
)";

constexpr int32_t kRate = 44100;  // 5512.5 samples per tick at 120 beats per minute, 4 ticks each

class SongPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(FAKE_MACHINE_DIR) + "/fake_machine_good.so";
    auto library = MachineLibrary::load(path);
    ASSERT_TRUE(library) << library.error().text();
    library_ = library.value();
    // The same library again: the loader hands out the handle it already has.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr);
    calls_fn_ = reinterpret_cast<FakeCallsFunction>(dlsym(handle_, "FakeMachineCalls"));
    reinterpret_cast<FakeResetFunction>(dlsym(handle_, "FakeMachineReset"))();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Plays the song to its end and answers every sample.
  std::vector<float> play(const std::string& text, PlaySettings settings) {
    auto song = parse_song_text(text, "test", library_->layout());
    EXPECT_TRUE(song) << song.error().text();
    return play(song.value(), settings);
  }
  std::vector<float> play(const Song& song, PlaySettings settings) {
    song_ = song;
    auto player = SongPlayer::open(library_, song_, settings);
    EXPECT_TRUE(player) << player.error().text();
    std::vector<float> out;
    std::vector<float> block(SongPlayer::kMaxRenderSamples);
    while (int32_t n = player.value()->render_block(block.data())) {
      out.insert(out.end(), block.begin(), block.begin() + n);
    }
    song_samples_ = player.value()->song_samples();
    return out;
  }

  std::vector<FakeCall> calls() const {
    size_t count = 0;
    const FakeCall* first = calls_fn_(&count);
    return std::vector<FakeCall>(first, first + count);
  }
  std::vector<FakeCall> ticks() const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls()) {
      if (c.kind == FakeCall::Tick) out.push_back(c);
    }
    return out;
  }

  // The machine's own output: the fake's values, unfiltered.
  static PlaySettings settings() {
    PlaySettings s;
    s.sample_rate = kRate;
    s.tail_seconds = 1.0;
    s.remove_dc = false;
    return s;
  }

  std::shared_ptr<MachineLibrary> library_;
  void* handle_ = nullptr;
  FakeCallsFunction calls_fn_ = nullptr;
  Song song_;
  uint64_t song_samples_ = 0;
};

uint16_t word_at(const uint8_t* block, int offset) {
  return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

TEST_F(SongPlayerTest, CallsComeInTheHostsOrder) {
  play(kSong, settings());
  const std::vector<FakeCall> all = calls();
  ASSERT_GE(all.size(), 4u);
  // The timing record is in place, with the first tick's length, before anything else.
  EXPECT_EQ(all[0].kind, FakeCall::SetTrackCount);
  EXPECT_EQ(all[0].value, 2);
  EXPECT_TRUE(all[0].timing_set);
  EXPECT_EQ(all[0].sample_rate, kRate);
  EXPECT_EQ(all[0].samples_per_tick, 5512);
  EXPECT_EQ(all[1].kind, FakeCall::Initialise);
  EXPECT_EQ(all[2].kind, FakeCall::Tick);
  EXPECT_EQ(all.back().kind, FakeCall::Destroy);
  for (const FakeCall& c : all) {
    if (c.kind == FakeCall::Render) {
      EXPECT_LE(c.value, SongPlayer::kMaxRenderSamples);
    }
  }
  EXPECT_EQ(all.back().value, 1);
  int stops = 0;
  size_t stop_at = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind == FakeCall::Stop) {
      ++stops;
      stop_at = i;
    }
  }
  EXPECT_EQ(stops, 1);
  for (size_t i = stop_at; i < all.size(); ++i) EXPECT_NE(all[i].kind, FakeCall::Tick);
}

TEST_F(SongPlayerTest, SettlingTickCarriesEveryValueAndSongTicksOnlyTheirChanges) {
  PlaySettings s = settings();
  s.patch = {{1, 2500}, {2, 500}};  // Level over the song's 2000, Cut under the first row's 100
  play(kSong, s);
  const std::vector<FakeCall> t = ticks();
  ASSERT_EQ(t.size(), 9u);        // the settling tick, then the song's eight
  EXPECT_EQ(t[0].globals[0], 1);  // Mode's default
  EXPECT_EQ(word_at(t[0].globals, 1), 2500);
  EXPECT_EQ(word_at(t[0].globals, 3), 100);
  // The song's first tick writes its row's own value again, and nothing else.
  EXPECT_EQ(t[1].globals[0], 255);
  EXPECT_EQ(word_at(t[1].globals, 1), 65535);
  EXPECT_EQ(word_at(t[1].globals, 3), 100);
  EXPECT_EQ(word_at(t[2].globals, 1), 65535);
  EXPECT_EQ(word_at(t[2].globals, 3), 65535);
  EXPECT_EQ(word_at(t[3].globals, 1), 3000);
  EXPECT_EQ(word_at(t[3].globals, 3), 65535);
  EXPECT_EQ(t[5].globals[0], 255);
  EXPECT_EQ(word_at(t[5].globals, 1), 65535);
  EXPECT_EQ(word_at(t[5].globals, 3), 100);
}

TEST_F(SongPlayerTest, SilenceIsRenderedUntilGlidesSettleAndTheFirstRowStartsTheOutput) {
  const std::vector<float> out = play(kSong, settings());
  const std::vector<FakeCall> all = calls();
  std::vector<size_t> tick_at;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind == FakeCall::Tick) tick_at.push_back(i);
  }
  ASSERT_GE(tick_at.size(), 2u);
  // No notes on the settling tick; then full render calls, all of them discarded.
  EXPECT_EQ(std::vector<uint8_t>(all[tick_at[0]].rows, all[tick_at[0]].rows + 6),
            (std::vector<uint8_t>{0, 255, 0, 0, 255, 0}));
  ASSERT_EQ(tick_at[1] - tick_at[0] - 1, static_cast<size_t>(kSettlingRenderCalls));
  for (size_t i = tick_at[0] + 1; i < tick_at[1]; ++i) {
    EXPECT_EQ(all[i].kind, FakeCall::Render);
    EXPECT_EQ(all[i].value, SongPlayer::kMaxRenderSamples);
  }
  EXPECT_EQ(out.size(), 44100u);
  EXPECT_FLOAT_EQ(out[0], 0.5f);  // the first row's note, at the first sample
}

TEST_F(SongPlayerTest, TrackRowsCarryNotesAndNoValuesElsewhere) {
  play(kSong, settings());
  std::vector<FakeCall> t = ticks();
  ASSERT_EQ(t.size(), 9u);
  t.erase(t.begin());       // the settling tick
  const uint8_t c4 = 0x51;  // octave nibble 5, semitone 1
  const uint8_t d4 = 0x53;
  const std::vector<std::vector<uint8_t>> expected = {{c4, 100, 0, 0, 255, 0},
                                                      {0, 255, 0, d4, 255, 64},
                                                      {255, 255, 0, 255, 255, 0},
                                                      {0, 255, 0, 0, 255, 0}};
  for (size_t k = 0; k < t.size(); ++k) {
    EXPECT_EQ(std::vector<uint8_t>(t[k].rows, t[k].rows + 6), expected[k % 4]) << "tick " << k;
  }
}

TEST_F(SongPlayerTest, EachTickRendersItsLengthInCallsOfAtMost256Samples) {
  play(kSong, settings());
  const std::vector<FakeCall> all = calls();
  std::vector<int64_t> tick_lengths;
  std::vector<int64_t> rendered;
  bool settled = false;
  for (const FakeCall& c : all) {
    if (!settled) {
      settled = c.kind == FakeCall::Tick;
      continue;
    }
    if (c.kind == FakeCall::Tick) {
      tick_lengths.push_back(c.samples_per_tick);
      rendered.push_back(0);
    } else if (c.kind == FakeCall::Render && !rendered.empty() && tick_lengths.size() <= 8) {
      EXPECT_LE(c.value, 256);
      rendered.back() += c.value;
    }
    if (c.kind == FakeCall::Stop) break;
  }
  ASSERT_EQ(tick_lengths.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    // Tick k starts at floor(k x 5512.5).
    const int64_t expected = static_cast<int64_t>((k + 1) * 11025 / 2 - k * 11025 / 2);
    EXPECT_EQ(tick_lengths[k], expected) << "tick " << k;
    EXPECT_EQ(rendered[k], expected) << "tick " << k;
  }
}

TEST_F(SongPlayerTest, OutputIsFullScaleAndSilentBlocksAreZeros) {
  const std::vector<float> out = play(kSong, settings());
  // Sounding: 16384 / 32768. Tick 2 ends both notes: the fake leaves garbage and answers
  // false, which the host turns into zeros.
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[11024], 0.5f);
  for (size_t i = 11025; i < 22050; ++i) ASSERT_EQ(out[i], 0.0f) << "sample " << i;
  EXPECT_FLOAT_EQ(out[22050], 0.5f);
}

TEST_F(SongPlayerTest, TailEndsWhenTheMachineFallsSilent) {
  const std::vector<float> out = play(kSong, settings());
  EXPECT_EQ(song_samples_, 44100u);
  EXPECT_EQ(out.size(), 44100u);  // the notes ended in the song, so stop leaves silence
}

TEST_F(SongPlayerTest, TailStopsAtItsLimitWhenTheMachineKeepsSounding) {
  // Mode 2 makes the fake ignore stop; the held note sounds on through the tail.
  PlaySettings s = settings();
  s.tail_seconds = 0.25;
  const std::vector<float> out = play(R"(tempo 120
ticks-per-beat 4
tracks 1
pattern a
C-4 | Mode=2
end
sequence a
)",
                                      s);
  EXPECT_EQ(out.size(), 5512u + 11025u);
  EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

// The output high-pass in closed form: a step of height h at sample 0 comes out as
// h b0 a1^n, with b0 = 1 / (1 + K), a1 = (1 - K) / (1 + K), K = tan(pi 5 Hz / rate).
TEST_F(SongPlayerTest, DcFilterTurnsTheMachinesStepIntoTheFirstOrderStepResponse) {
  PlaySettings s = settings();
  s.remove_dc = true;
  const std::vector<float> out = play(kSong, s);
  const double k = std::tan(std::numbers::pi * 5.0 / kRate);
  const double b0 = 1.0 / (1.0 + k), a1 = (1.0 - k) / (1.0 + k);
  // The fake sounds 0.5 for ticks 0 and 1 (11025 samples), then falls silent.
  for (size_t n = 0; n < 11025; n += 245) {
    EXPECT_NEAR(out[n], 0.5 * b0 * std::pow(a1, static_cast<double>(n)), 1e-6) << "sample " << n;
  }
  // At the fall the output steps down by 0.5 b0 and decays towards zero from there.
  const double before = 0.5 * b0 * std::pow(a1, 11024.0);
  EXPECT_NEAR(out[11025], a1 * before - 0.5 * b0, 1e-6);
  EXPECT_LT(out[11025], -0.4f);
  EXPECT_GT(out[22049], out[11025]);
  EXPECT_LT(out[22049], 0.0f);
}

TEST_F(SongPlayerTest, RowGainIsInForceFromTheStartAndLaterRampsOverFiveMilliseconds) {
  auto parsed = parse_song_text(R"(tempo 120
ticks-per-beat 4
tracks 1
pattern a
C-4
---
---
---
end
sequence a
)",
                                "test", library_->layout());
  ASSERT_TRUE(parsed) << parsed.error().text();
  Song song = parsed.value();
  std::vector<SongRow>& rows = song.patterns[0].rows;
  rows[0].gain = 0.25f;
  SongRow later;
  later.tick = 2;  // starts at sample 11025
  later.gain = 1.0f;
  rows.push_back(later);
  const std::vector<float> out = play(song, settings());
  ASSERT_EQ(out.size(), 22050u);
  EXPECT_FLOAT_EQ(out[0], 0.125f);
  EXPECT_FLOAT_EQ(out[11024], 0.125f);
  const size_t ramp = 221;  // 5 ms at 44100 Hz, rounded
  EXPECT_NEAR(out[11025 + ramp / 2], 0.125f + 0.375f * (ramp / 2 + 1) / ramp, 1e-5);
  EXPECT_LT(out[11025 + ramp - 2], 0.5f);
  EXPECT_FLOAT_EQ(out[11025 + ramp - 1], 0.5f);
  EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

}  // namespace
