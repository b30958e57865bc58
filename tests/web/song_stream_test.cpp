// Songs in the browser's module: the same samples as tesslo's player on the machine library.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "host/machine_library.h"
#include "host/song_player.h"
#include "host/song_text.h"
#include "params/param_index.h"
#include "web/song_stream.h"
#include "web/web_api.h"

namespace {

// Tempo changes, delays, values in units and a release tail: a tick lasts 3675.3 samples
// at 44100 Hz, so the player's calls and the reader's pieces never line up.
constexpr const char* kSong = R"(tempo 97
ticks-per-beat 7
tracks 3
rate 44100
set Osc2Mix=-9dB Filter1Emph=0.4 Release=180ms

pattern a
C-4 v100 | E-4 d40 | G-2 v127 | Filter1Cut=900Hz
         |         |          | Osc1Shape=0.6
off      |         |          | Filter1Cut=3000Hz Osc2Pitch=+7st
         | off d90 | off      |
end

sequence a x3
)";

// The song as tesslo plays it: the library loaded from its file, rendered call by call.
std::vector<float> tesslo_render(const std::string& text,
                                 const std::vector<ParameterChange>& patch) {
  auto library = MachineLibrary::load(ZU_TESSLO_LIBRARY);
  EXPECT_TRUE(library) << library.error().text();
  auto song = parse_song_text(text, "song", library.value()->layout());
  EXPECT_TRUE(song) << song.error().text();
  PlaySettings settings;
  // The rate named in the song wins, and 44100 stands in when it names none.
  settings.sample_rate = song.value().sample_rate.value_or(44100);
  settings.patch = patch;
  auto player = SongPlayer::open(library.value(), song.value(), settings);
  EXPECT_TRUE(player) << player.error().text();
  std::vector<float> out;
  std::vector<float> block(SongPlayer::kMaxRenderSamples);
  // The answer is the number of samples written, and 0 ends the song. Only those n samples are
  // kept, as the rest of the block is not part of this call's output.
  while (const int32_t n = player.value()->render_block(block.data())) {
    out.insert(out.end(), block.begin(), block.begin() + n);
  }
  return out;
}

// Plays the song through SongStream in reads of the given piece length and gathers only the
// samples that read() counts, so the result can be compared with tesslo_render() whatever the
// piece.
std::vector<float> stream_render(const std::string& text, const SongStream::Settings& settings,
                                 int32_t piece) {
  auto stream = SongStream::open(text, "song", settings);
  EXPECT_TRUE(stream) << stream.error().text();
  std::vector<float> out;
  std::vector<float> buffer(static_cast<size_t>(piece));
  while (!stream.value()->finished()) {
    const int32_t n = stream.value()->read(buffer.data(), piece);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // Past the end the piece is silence.
    for (int32_t k = n; k < piece; ++k) EXPECT_EQ(buffer[static_cast<size_t>(k)], 0.0f);
  }
  // The stream's own count must leave out the silence that fills up a short last piece.
  EXPECT_EQ(stream.value()->rendered_samples(), out.size());
  return out;
}

TEST(SongStream, SoundsAsTesslosPlayerOnTheMachineLibraryInAnyPieces) {
  const std::vector<ParameterChange> patch = {{kOsc1Mode, 1}, {kFilter1Mode, 1}, {kAttack, 20}};
  const auto expected = tesslo_render(kSong, patch);
  // Keeps the comparisons below from passing on two empty or cut-off renders.
  ASSERT_GT(expected.size(), 44100u);
  // A tick is 44100 x 60 / (97 x 7), about 3897 samples. Pieces of 1, 128 and 300 therefore take
  // many reads per tick, while 4096 is longer than a tick. The samples must be equal exactly, with
  // no tolerance, so anything that depends on where a read ends shows up.
  for (const int32_t piece : {128, 1, 300, 4096}) {
    SongStream::Settings settings;
    settings.patch = patch;
    EXPECT_EQ(stream_render(kSong, settings, piece), expected) << "pieces of " << piece;
  }
  // Without the patch the song's own values play.
  EXPECT_NE(stream_render(kSong, {}, 128), expected);
}

TEST(SongStream, PlaysAtTheRateItIsGivenOrItsOwn) {
  auto own = SongStream::open(kSong, "song", {});
  ASSERT_TRUE(own);
  EXPECT_EQ(own.value()->sample_rate(), 44100);
  // The given 48000 overrides the song's own 44100. Four rows played three times make the 12 ticks
  // below, and 34560000 / 679 is cut down to 50898 samples.
  auto given = SongStream::open(kSong, "song", {48000, {}});
  ASSERT_TRUE(given);
  EXPECT_EQ(given.value()->sample_rate(), 48000);
  // 12 ticks of 60 / (97 x 7) s.
  EXPECT_EQ(given.value()->song_samples(), 12u * 48000u * 60u / (97u * 7u));
  // One below the lowest rate, one above the highest, and a negative one.
  for (const int32_t rate : {7999, 192001, -44100}) {
    auto refused = SongStream::open(kSong, "song", {rate, {}});
    ASSERT_FALSE(refused) << rate;
    EXPECT_NE(refused.error().text().find("8000..192000"), std::string::npos);
  }
}

TEST(SongStream, ABadSongGivesEveryProblemWithItsPlaceThroughTheCFunctions) {
  const std::string text =
      "tempo 120\nticks-per-beat 4\ntracks 2\npattern a\nC-4 v200 | ---\nH-4 | ---\nend\nsequence "
      "a\n";
  ZuWebText* problem = nullptr;
  ZuWebSong* song =
      zu_web_song_open(text.data(), static_cast<int32_t>(text.size()), 0, nullptr, &problem);
  EXPECT_EQ(song, nullptr);
  ASSERT_NE(problem, nullptr);
  // Copied before the text is freed, because the data pointer belongs to it.
  const std::string lines(zu_web_text_data(problem),
                          static_cast<size_t>(zu_web_text_size(problem)));
  zu_web_text_free(problem);
  EXPECT_NE(lines.find("song:5:5: expected a velocity v0..v128, found 'v200'"), std::string::npos)
      << lines;
  // The leading line break requires the second problem to start a line of its own.
  EXPECT_NE(lines.find("\nsong:6:1:"), std::string::npos) << lines;
}

}  // namespace
