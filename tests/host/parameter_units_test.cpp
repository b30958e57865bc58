// Values in units in songs and NAME=VALUE arguments: the raw values they stand for, where they
// are refused, and a machine whose parameters the parameter model does not describe.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "host/machine_library.h"
#include "host/patch.h"
#include "host/real_machine.h"
#include "host/song_text.h"

namespace {

// Raw values from the curves as the machine documents them, not from the reader: the cutoff
// runs 30 Hz x (17000 / 30)^(raw / 32767), an envelope time 0.1 ms x 100000^(1.08 raw / 127)
// (nearest by ratio, so rounded on the exponent), a shift 1 + 15 raw / 32767 harmonics, a
// mix raw / 32768 (-6.0206 dB is half), and a pitch -12 st at 0.
const int32_t kCutoff1200Hz =
    static_cast<int32_t>(std::lround(32767.0 * std::log(1200.0 / 30.0) / std::log(17000.0 / 30.0)));
const int32_t kAttack15ms =
    static_cast<int32_t>(std::lround(std::log(15.0 / 0.1) / std::log(100000.0) * 127.0 / 1.08));
const int32_t kShift3 = static_cast<int32_t>(std::lround(2.0 * 32767.0 / 15.0));

// One song with the same values written twice: raw, and in units.
std::string song_with(const std::string& set_line, const std::string& cell_values) {
  return "tempo 120\nticks-per-beat 4\ntracks 1\nset " + set_line + "\npattern a\nA-4 | " +
         cell_values + "\n--- |\nend\nsequence a\n";
}

std::vector<std::pair<int32_t, int32_t>> values_of(const std::vector<ParameterChange>& changes) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const ParameterChange& c : changes) out.emplace_back(c.param, c.value);
  return out;
}

TEST(ValuesInUnits, SongsTakeThemInSetLinesAndParameterCellsAsTheirRawValues) {
  const std::string raw =
      song_with("Osc1Mode=1 Filter1Mode=1 Osc1Mix=16384 Attack=" + std::to_string(kAttack15ms) +
                    " Osc1Shift=" + std::to_string(kShift3),
                "Filter1Cut=" + std::to_string(kCutoff1200Hz) + " Osc2Pitch=0 Filter1Emph=16384");
  const std::string in_units = song_with(
      "Osc1Mode=Pulse Filter1Mode=Bandpass Osc1Mix=-6.0206dB Attack=15ms Osc1Shift=3harmonic",
      "Filter1Cut=1200Hz Osc2Pitch=-12st Filter1Emph=0.5");
  auto expected = parse_song_text(raw, "raw.txt", real_layout());
  auto song = parse_song_text(in_units, "units.txt", real_layout());
  ASSERT_TRUE(expected) << expected.error().text();
  ASSERT_TRUE(song) << song.error().text();
  EXPECT_EQ(values_of(song.value().initial_values), values_of(expected.value().initial_values));
  const auto& rows = song.value().patterns[0].rows;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(values_of(rows[0].changes), values_of(expected.value().patterns[0].rows[0].changes));
  EXPECT_EQ(values_of(rows[0].changes)[0].second, kCutoff1200Hz);
}

TEST(ValuesInUnits, AValueBeyondTheRangeIsReportedAtItsColumnWithTheRangeInItsUnit) {
  struct Case {
    std::string cell;
    int64_t column;  // of the value; the cell starts at column 7
    const char* message;
  };
  const Case cases[] = {
      {"Filter1Cut=20000Hz", 18,
       "Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '20000Hz'"},
      {"Osc2Pitch=+13st", 17, "Osc2Pitch takes -12 st..+12 st (raw 0..32768), found '+13st'"},
      {"Filter1Mode=Notch", 19, "Filter1Mode takes Lowpass, Bandpass or Highpass (raw 0..2)"},
      {"Attack=15s", 14, "Attack is written in ms"},
      // A blank ends the value: the unit stands alone as the next word.
      {"Attack=15 ms", 17, "expected a parameter value such as Filter1Cut=12000"},
  };
  for (const Case& c : cases) {
    auto song = parse_song_text(song_with("Osc1Mix=0dB", c.cell), "song.txt", real_layout());
    ASSERT_FALSE(song) << c.cell;
    const Diagnostic& d = song.error();
    EXPECT_EQ(d.line, 6) << c.cell;
    EXPECT_EQ(d.column, c.column) << c.cell << ": " << d.text();
    EXPECT_NE(d.message.find(c.message), std::string::npos) << d.text();
  }
}

TEST(ValuesInUnits, AssignmentsTakeThemAsSongsDo) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Filter1Cut=1200Hz", kCutoff1200Hz}, {"Filter1Cut=1200 Hz", kCutoff1200Hz},
      {"Attack=15ms", kAttack15ms},         {"Filter1Mode=Highpass", 2},
      {"Osc1Mix=-6.0206dB", 16384},         {"Osc1Mix=20000", 20000},
  };
  for (const auto& [text, raw] : cases) {
    auto change = parse_assignment(text, "--set", real_layout());
    ASSERT_TRUE(change) << text << ": " << change.error().text();
    EXPECT_EQ(change.value().value, raw) << text;
  }
}

TEST(ValuesInUnits, AnotherMachineTakesThemOnlyForParametersTheModelDescribes) {
  // Its Filter1Mode has the model's range; its Filter1Cut runs 0..16383, so its curve is
  // not the one the model knows.
  auto library =
      MachineLibrary::load(std::string(FAKE_MACHINE_DIR) + "/fake_machine_model_names.so");
  ASSERT_TRUE(library) << library.error().text();
  const ParameterLayout& layout = library.value()->layout();
  auto mode = parse_assignment("Filter1Mode=Bandpass", "--set", layout);
  ASSERT_TRUE(mode) << mode.error().text();
  EXPECT_EQ(mode.value().value, 1);
  auto raw_cut = parse_assignment("Filter1Cut=16000", "--set", layout);
  ASSERT_TRUE(raw_cut) << raw_cut.error().text();
  EXPECT_EQ(raw_cut.value().value, 16000);
  auto cut = parse_assignment("Filter1Cut=1200Hz", "--set", layout);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().message.find("Filter1Cut takes raw integers 0..16383"), std::string::npos)
      << cut.error().text();
  auto level = parse_assignment("Level=-6dB", "--set", layout);
  ASSERT_FALSE(level);
  EXPECT_NE(level.error().message.find("Level takes raw integers 0..32768"), std::string::npos)
      << level.error().text();
  const std::string song =
      "tempo 120\nticks-per-beat 4\ntracks 1\nset Filter1Cut=1200Hz\n"
      "pattern a\nC-4\nend\nsequence a\n";
  auto read = parse_song_text(song, "song.txt", layout);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().line, 4);
  EXPECT_NE(read.error().message.find("takes raw integers 0..16383"), std::string::npos)
      << read.error().text();
}

}  // namespace
