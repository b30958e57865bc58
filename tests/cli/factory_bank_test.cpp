// The factory bank: every patch loads, sounds, keeps its headroom, and differs from the others.
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "../host/real_machine.h"
#include "cli/patch_bank.h"
#include "host/song_player.h"
#include "host/song_text.h"

namespace {

// Checks the shipped patches first as data, then by ear. The bank is opened once and shared by the
// tests; if it cannot be opened, the failure is recorded and an empty bank stands in, so loops
// over it do nothing. The data tests compare categories, completeness, file names and parameter
// values. The last test plays one fixed phrase through the machine library for each patch and
// measures the peak and the level of two stretches, whose bounds are counted in ticks of that
// phrase.
const PatchBank& factory_bank() {
  static const Outcome<PatchBank> bank = PatchBank::open(ZU_PATCH_DIR, real_layout());
  if (!bank) {
    ADD_FAILURE() << bank.error().text();
    static const PatchBank empty;
    return empty;
  }
  return bank.value();
}

// Four voices at velocity 100: a chord held for a second, then a line over four octaves,
// each note on its own track so that its tail rings on. Ticks are an eighth of a second.
constexpr const char* kPhrase = R"(tempo 120
ticks-per-beat 4
tracks 4
pattern chord
C-3 v100 | G-3 v100 | C-4 v100 | E-4 v100
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
off      | off      | off      | off
---      | ---      | ---      | ---
---      | ---      | ---      | ---
---      | ---      | ---      | ---
end
pattern line
C-2 v100 | ---      | ---      | ---
off      | G-2 v100 | ---      | ---
---      | off      | C-3 v100 | ---
---      | ---      | off      | G-3 v100
C-4 v100 | ---      | ---      | off
off      | G-4 v100 | ---      | ---
---      | off      | C-5 v100 | ---
---      | ---      | off      | E-5 v100
---      | ---      | ---      | off
end
sequence chord line
)";
// 60 s / 120 beats / 4 ticks per beat. This and the bounds below must change with the phrase.
constexpr double kTickSeconds = 0.125;
constexpr int32_t kRate = 44100;
// The chord's off row is its ninth, so eight ticks are held: 44100 samples.
constexpr size_t kChordEnd = static_cast<size_t>(8 * kTickSeconds * kRate);
// The chord pattern is 12 rows long, so the line starts at sample 66150.
constexpr size_t kLineStart = static_cast<size_t>(12 * kTickSeconds * kRate);
// The line adds 9 rows, 21 in all: 115762.5 samples, cut to 115762.
constexpr size_t kLineEnd = static_cast<size_t>(21 * kTickSeconds * kRate);

// Divides by the requested length even when x is shorter, so missing samples count as silence. The
// end must lie after the beginning.
double rms(const std::vector<float>& x, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// A level of 0.1 gives -20 dB. Zero gives minus infinity, which passes an upper limit but fails a
// lower one.
double decibels(double level) { return 20.0 * std::log10(level); }

std::vector<float> play(const Patch& patch) {
  // Library and parsed song are static, so they are loaded for the first patch and reused; only
  // the settings and the player are new for each patch.
  static const std::shared_ptr<const MachineLibrary> library =
      MachineLibrary::load(ZU_TESSLO_LIBRARY).value();
  static const Song song = parse_song_text(kPhrase, "phrase", library->layout()).value();
  PlaySettings settings;
  settings.sample_rate = kRate;
  settings.tail_seconds = 1.0;
  settings.patch = patch.values;
  auto player = SongPlayer::open(library, song, settings);
  if (!player) {
    ADD_FAILURE() << player.error().text();
    return {};
  }
  std::vector<float> audio;
  std::vector<float> block(SongPlayer::kMaxRenderSamples);
  // A count of 0 ends the song. Only the first count samples of the block are valid, so only those
  // are appended.
  while (const int32_t count = player.value()->render_block(block.data())) {
    audio.insert(audio.end(), block.begin(), block.begin() + count);
  }
  return audio;
}

TEST(FactoryBank, HoldsAtLeastThirtyTwoPatchesAcrossTheCategories) {
  std::set<std::string> categories;
  for (const BankPatch& entry : factory_bank().patches()) categories.insert(entry.patch.category);
  EXPECT_GE(factory_bank().patches().size(), 32u);
  const std::set<std::string> expected = {"Bass", "Bell", "Brass",      "Effect", "Keys",
                                          "Lead", "Pad",  "Percussion", "Pluck",  "Strings"};
  // Equality works both ways: a category without a patch fails, and so does a category outside
  // this list.
  EXPECT_EQ(categories, expected);
}

TEST(FactoryBank, EveryPatchGivesEveryParameterAndIsNamedAfterItsFile) {
  for (const BankPatch& entry : factory_bank().patches()) {
    // A set, so a parameter given twice cannot hide one that is absent.
    std::set<int32_t> given;
    for (const ParameterChange& c : entry.patch.values) given.insert(c.param);
    EXPECT_EQ(given.size(), real_layout().globals().size()) << entry.path;
    EXPECT_EQ(std::filesystem::path(entry.path).filename().string(),
              patch_key(entry.patch.name) + ".json");
  }
}

TEST(FactoryBank, NoTwoPatchesAreEqual) {
  std::map<std::vector<int32_t>, std::string> seen;
  for (const BankPatch& entry : factory_bank().patches()) {
    std::vector<int32_t> values;
    // Starting from the defaults makes a patch that leaves a parameter out equal to one that
    // spells out its default.
    for (const ParameterDescriptor& p : real_layout().globals()) values.push_back(p.default_value);
    for (const ParameterChange& c : entry.patch.values)
      values[static_cast<size_t>(c.param)] = c.value;
    // On a duplicate, emplace keeps the earlier entry, so at->second names the patch that came
    // first.
    const auto [at, fresh] = seen.emplace(values, entry.patch.name);
    EXPECT_TRUE(fresh) << entry.patch.name << " has the values of " << at->second;
  }
}

TEST(FactoryBank, EveryPatchSoundsInAChordAndALineAndPeaksBelowFullScale) {
  for (const BankPatch& entry : factory_bank().patches()) {
    SCOPED_TRACE(entry.patch.name);
    const std::vector<float> audio = play(entry.patch);
    // Also stops here when play failed and returned nothing, before the levels are measured.
    ASSERT_GE(audio.size(), kLineEnd);
    double peak = 0.0;
    for (float x : audio) {
      // Must come before the peak: std::max(peak, NaN) returns peak, so a NaN would go unnoticed.
      ASSERT_TRUE(std::isfinite(x));
      peak = std::max(peak, static_cast<double>(std::fabs(x)));
    }
    // The bank's own level check (tools/render-patch.py) keeps a decibel of headroom.
    EXPECT_LT(decibels(peak), -1.0);
    // Far above a silent voice; the shortest percussion sits near -30 dB.
    EXPECT_GT(decibels(rms(audio, 0, kChordEnd)), -40.0);
    // Measured apart from the chord, so a loud chord cannot make up for a silent line.
    EXPECT_GT(decibels(rms(audio, kLineStart, kLineEnd)), -40.0);
  }
}

}  // namespace
