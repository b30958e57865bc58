// The text song format: what a song reads as, and where each mistake is reported.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "host/real_machine.h"
#include "host/song_text.h"

namespace {

// Feeds song texts to the parser with the real machine's parameter layout and checks the Song or
// the Diagnostic that comes back. The song tests go through this helper, so every position they
// see belongs to the source "song.txt". Mistakes are mostly a table of texts with the line and
// column expected; a shared header and a pattern wrapper keep the text under test at a known line.
// The last test reads the examples out of the format's documentation.
Outcome<Song> parse(const std::string& text) {
  return parse_song_text(text, "song.txt", real_layout());
}

TEST(NoteNames, OctaveNamedOneBelowTheNibbleSoA4IsByte0x5AWithFlatsAndLowerCase) {
  struct Case {
    const char* name;
    int byte;
    const char* shown;  // how note_name writes the byte
  };
  // The high nibble is the octave plus one and the low nibble the semitone counted from 1: Bb3 is
  // nibble 4, semitone 11, so 0x4B, and is written back with a sharp as A#3. A natural needs its
  // dash, so C4 is refused, and the flat sign must be lower case, so BB3 is too. A refused name
  // gives 0, which no valid name here does, and its null text skips the way back.
  const Case cases[] = {{"C--1", 0x01, "C--1"}, {"C-0", 0x11, "C-0"},   {"C#4", 0x52, "C#4"},
                        {"A-4", 0x5A, "A-4"},   {"B-8", 0x9C, "B-8"},   {"Bb3", 0x4B, "A#3"},
                        {"bb3", 0x4B, "A#3"},   {"c#4", 0x52, "C#4"},   {"Db4", 0x52, "C#4"},
                        {"a-4", 0x5A, "A-4"},   {"Eb-1", 0x04, "D#-1"}, {"gb8", 0x97, "F#8"},
                        {"H-4", 0, nullptr},    {"E#4", 0, nullptr},    {"Cb4", 0, nullptr},
                        {"Fb4", 0, nullptr},    {"B#3", 0, nullptr},    {"BB3", 0, nullptr},
                        {"C-9", 0, nullptr},    {"C4", 0, nullptr},     {"A-44", 0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(note_byte_from_name(c.name), c.byte) << c.name;
    if (c.shown != nullptr) {
      EXPECT_EQ(note_name(static_cast<uint8_t>(c.byte)), c.shown) << c.name;
    }
  }
}

TEST(SongText, ReadsHeaderPatternsRowsAndSequence) {
  auto song = parse(R"(# a comment line
tempo 125
ticks-per-beat 6
tracks 2
rate 48000
set Osc1Mode=1 Filter1Cut=12000   # comments may follow anything
pattern intro
C-4 v100 | E-4 d64          | Filter1Cut=20000
|
off d10  | ---
end
pattern b
A#3 v0 d127 | C--1
end
sequence intro x3 b
sequence intro
)");
  ASSERT_TRUE(song) << song.error().text();
  const Song& s = song.value();
  EXPECT_EQ(s.track_count, 2);
  EXPECT_EQ(s.ticks_per_beat, 6u);
  EXPECT_EQ(s.tick_length, TickLength::from_tempo(125, 6));
  EXPECT_EQ(s.sample_rate, 48000);
  ASSERT_EQ(s.initial_values.size(), 2u);
  EXPECT_EQ(s.initial_values[1].param, global("Filter1Cut"));
  EXPECT_EQ(s.initial_values[1].value, 12000);
  ASSERT_EQ(s.patterns.size(), 2u);
  const Pattern& intro = s.patterns[0];
  // The length counts the empty middle row, though no SongRow is stored for it.
  EXPECT_EQ(intro.length, 3u);
  ASSERT_EQ(intro.rows.size(), 2u);  // the empty row is not stored
  ASSERT_EQ(intro.rows[0].cells.size(), 2u);
  EXPECT_EQ(intro.rows[0].cells[0].note, 0x51);
  EXPECT_EQ(intro.rows[0].cells[0].velocity, 100);
  EXPECT_EQ(intro.rows[0].cells[1].track, 1);
  // 255 stands for a note given without a velocity, which keeps it apart from an explicit v0,
  // checked below as 0.
  EXPECT_EQ(intro.rows[0].cells[1].velocity, 255);
  EXPECT_EQ(intro.rows[0].cells[1].delay, 64);
  ASSERT_EQ(intro.rows[0].changes.size(), 1u);
  EXPECT_EQ(intro.rows[0].changes[0].value, 20000);
  // Because the empty row is skipped, a row's index is not its time: the second stored row is at
  // tick 2.
  EXPECT_EQ(intro.rows[1].tick, 2u);
  EXPECT_EQ(intro.rows[1].cells[0].note, 255);
  EXPECT_EQ(intro.rows[1].cells[0].delay, 10);
  const TrackCell& low = s.patterns[1].rows[0].cells[1];
  EXPECT_EQ(low.note, 0x01);
  EXPECT_EQ(s.patterns[1].rows[0].cells[0].velocity, 0);
  ASSERT_EQ(s.sequence.size(), 3u);
  EXPECT_EQ(s.sequence[0].repeats, 3u);
  // The second sequence line adds to the first: intro three times is 9 ticks, b is 1 and intro
  // once more is 3, so 13 in all.
  EXPECT_EQ(s.tick_count, 3u * 3 + 1 + 3);
}

TEST(SongText, PatchLineGivesItsNameAndPlaceAndIsGivenOnce) {
  const std::string rows = "pattern a\nC-4\nend\nsequence a\n";
  auto song =
      parse("tempo 120\nticks-per-beat 4\ntracks 1\npatch  Warm   Saw Bass # the bass\n" + rows);
  ASSERT_TRUE(song) << song.error().text();
  ASSERT_TRUE(song.value().patch.has_value());
  // Runs of spaces inside the name shrink to one and the comment is cut off. The column still
  // counts the text as typed: five letters and two spaces put the name at column 8.
  EXPECT_EQ(song.value().patch->name, "Warm Saw Bass");
  EXPECT_EQ(song.value().patch->line, 4);
  EXPECT_EQ(song.value().patch->column, 8);
  EXPECT_FALSE(parse("tempo 120\nticks-per-beat 4\ntracks 1\n" + rows).value().patch.has_value());

  const std::pair<std::string, const char*> bad[] = {
      {"patch\n", "expected a patch after 'patch'"},
      {"patch a.json\npatch b.json\n", "'patch' is given twice"},
  };
  for (const auto& [header, message] : bad) {
    auto wrong = parse("tempo 120\nticks-per-beat 4\ntracks 1\n" + header + rows);
    ASSERT_FALSE(wrong) << header;
    EXPECT_NE(wrong.error().message.find(message), std::string::npos) << wrong.error().text();
  }
}

// One wrong text and where its first problem must be reported. The name also becomes the test's
// suffix.
struct Malformed {
  const char* name;
  std::string text;
  int64_t line;
  int64_t column;
  const char* message;  // a part of the message
};

// GoogleTest finds this by argument-dependent lookup and shows the short name instead of dumping
// the struct's bytes.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

const std::string kHeader = "tempo 120\nticks-per-beat 4\ntracks 2\n";  // lines 1-3

class MalformedSong : public testing::TestWithParam<Malformed> {};

// Only the first problem is compared; any in the also list are not looked at, so a text may raise
// further ones.
TEST_P(MalformedSong, IsReportedAtItsLineAndColumn) {
  const Malformed& m = GetParam();
  auto song = parse(m.text);
  ASSERT_FALSE(song) << m.name;
  const Diagnostic& d = song.error();
  EXPECT_EQ(d.source, "song.txt");
  EXPECT_EQ(d.line, m.line) << d.text();
  EXPECT_EQ(d.column, m.column) << d.text();
  EXPECT_NE(d.message.find(m.message), std::string::npos) << d.text();
}

// The rows must end in a newline, since "end" is joined straight on. Three header lines and the
// pattern line come before them.
std::string with_pattern(const std::string& rows) {
  return kHeader + "pattern a\n" + rows + "end\nsequence a\n";  // rows from line 5
}

// Columns count from 1. In ValueOutOfRange, twelve characters precede Filter1Cut, so it starts at
// 13 and its value at 24, after ten letters and the equals sign. NoSequence has no final newline,
// so its problem lies just past "end", at column 4; PatternWithoutEnd has one and is reported at
// the start of the next line. In SequenceTooLong a tick is 1/8 second: 9999 repeats of two rows
// last 2499.75 seconds and still fit, so the second "a", at column 18, is what passes 3600.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSong,
    testing::Values(
        Malformed{"UnknownDirective", "tempi 120\n", 1, 1, "expected 'tempo', 'ticks-per-beat'"},
        Malformed{"TempoOutOfRange", "tempo 700\n", 1, 7, "beats per minute 16..500"},
        Malformed{"TempoTwice", "tempo 120\ntempo 100\n", 2, 1, "given twice"},
        Malformed{"TooManyTracks", "tracks 17\n", 1, 8, "a track count 1..16"},
        Malformed{"PatternBeforeTracks", "tempo 120\nticks-per-beat 4\npattern a\n", 3, 1,
                  "'tracks' before the first pattern"},
        Malformed{"WrongCellCount", with_pattern("C-4 | D-4 | E-4 | F-4\n"), 5, 1,
                  "expected 2 track cells"},
        Malformed{"NotANote", with_pattern("H-4 | ---\n"), 5, 1, "expected a note"},
        Malformed{"VelocityOutOfRange", with_pattern("C-4 v200 | ---\n"), 5, 5,
                  "a velocity v0..v128"},
        Malformed{"DelayOutOfRange", with_pattern("C-4 d128 | ---\n"), 5, 5, "a delay d0..d127"},
        Malformed{"VelocityTwice", with_pattern("C-4 v1 v2 | ---\n"), 5, 8, "expected a velocity"},
        Malformed{"ValueWithoutNote", with_pattern("--- v100 | ---\n"), 5, 5,
                  "without a note takes nothing more"},
        Malformed{"UnknownParameter", with_pattern("C-4 | --- | Filter1Cutt=100\n"), 5, 13,
                  "unknown parameter 'Filter1Cutt' (did you mean Filter1Cut?)"},
        Malformed{"ValueOutOfRange", with_pattern("--- | --- | Filter1Cut=40000\n"), 5, 24,
                  "Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '40000'"},
        Malformed{"TrackParameterAsGlobal", with_pattern("--- | --- | Note=5\n"), 5, 13,
                  "track parameter"},
        Malformed{"ParameterTwiceInARow", with_pattern("--- | --- | Filter1Cut=1 Filter1Cut=2\n"),
                  5, 26, "Filter1Cut is given twice in this row (first at column 13)"},
        Malformed{"ParameterTwiceInTheSetLines", kHeader + "set Osc1Mix=1\nset Osc1Mix=2\n", 5, 5,
                  "Osc1Mix is set twice (first on line 4, column 5)"},
        Malformed{"AssignmentWithoutValue", with_pattern("--- | --- | Osc1Mode\n"), 5, 13,
                  "expected a parameter value"},
        Malformed{"EmptyPattern", kHeader + "pattern a\nend\n", 5, 1, "has no rows"},
        Malformed{"PatternWithoutEnd", kHeader + "pattern a\nC-4 | ---\n", 6, 1,
                  "opened on line 4 has no 'end'"},
        Malformed{"PatternTwice", kHeader + "pattern a\nC-4 | ---\nend\npattern a\n", 7, 9,
                  "defined twice"},
        Malformed{"NoSequence", kHeader + "pattern a\nC-4 | ---\nend", 6, 4, "no 'sequence' line"},
        Malformed{"UnknownPatternInSequence", kHeader + "pattern a\nC-4 | ---\nend\nsequence a b\n",
                  7, 12, "no pattern named 'b'"},
        Malformed{"RepeatWithoutPattern", kHeader + "sequence x2\n", 4, 10, "must follow"},
        Malformed{"RepeatOutOfRange", kHeader + "pattern a\nC-4 | ---\nend\nsequence a x0\n", 7, 12,
                  "a repeat count x1..x9999"},
        Malformed{"SequenceTooLong",
                  kHeader + "pattern a\nC-4 | ---\n|\nend\nsequence a x9999 a x9999\n", 8, 18,
                  "longer than 3600 seconds"},
        Malformed{"ControlCharacter", with_pattern("C-4 |\x01---\n"), 5, 6, "control character"}),
    [](const testing::TestParamInfo<Malformed>& case_info) {
      // GoogleTest takes only letters, digits and underscores here, and each name must be unique
      // in the suite.
      return std::string(case_info.param.name);
    });

TEST(SongText, ReportsEachProblemOfASongInItsOrderUpToTen) {
  auto song = parse(with_pattern("H-4 | ---\nC-4 v200 | ---\n--- | --- | Osc1Mix=1 Osc1Mix=2\n") +
                    "sequence b\n");
  ASSERT_FALSE(song);
  const Diagnostic& d = song.error();
  // The first problem is the Diagnostic itself and the rest hang in its also list, so both are
  // joined before counting.
  std::vector<std::pair<int64_t, std::string>> found = {{d.line, d.message}};
  for (const Diagnostic& more : d.also) found.emplace_back(more.line, more.message);
  ASSERT_EQ(found.size(), 4u) << d.text();
  EXPECT_EQ(found[0].first, 5);
  EXPECT_EQ(found[1].first, 6);
  EXPECT_EQ(found[2].first, 7);
  EXPECT_EQ(found[3].first, 10);
  EXPECT_NE(found[3].second.find("no pattern named 'b'"), std::string::npos);

  std::string rows;
  for (int i = 0; i < 30; ++i) rows += "X-4 | ---\n";
  auto many = parse(with_pattern(rows));
  ASSERT_FALSE(many);
  ASSERT_EQ(many.error().also.size(), 10u);  // nine more problems and the note that it stopped
  EXPECT_EQ(many.error().also[8].line, 14);
  EXPECT_NE(many.error().also[9].message.find("too many problems"), std::string::npos);
}

TEST(SongText, AWrongPatternLineStillReadsItsRowsAsRows) {
  // Were the rows taken for header lines, each would be reported again.
  auto song =
      parse(kHeader + "pattern x2\nC-4 | ---\nend\npattern a\nC-4 | ---\nend\nsequence a\n");
  ASSERT_FALSE(song);
  EXPECT_EQ(song.error().line, 4);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(song.error().also.empty()) << song.error().also.front().text();
}

TEST(SongText, DocumentedExamplesRead) {
  std::ifstream doc(SONG_FORMAT_DOC);
  ASSERT_TRUE(doc) << SONG_FORMAT_DOC;
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  const std::string open = "```song\n";
  int examples = 0;
  // The search resumes just after the opening fence. A closing fence has no "song" behind it and
  // so does not start another example.
  for (size_t begin = all.find(open); begin != std::string::npos;
       begin = all.find(open, begin + open.size())) {
    const size_t end = all.find("```", begin + open.size());
    ASSERT_NE(end, std::string::npos) << "a ```song block without its end";
    auto song = parse(all.substr(begin + open.size(), end - begin - open.size()));
    ASSERT_TRUE(song) << "example " << examples + 1 << ": " << song.error().text();
    EXPECT_GT(song.value().tick_count, 0u);
    ++examples;
  }
  // Without this count the test would pass on a document in which no block was found.
  EXPECT_GE(examples, 2) << "the example at the top and the one in units";
}

}  // namespace
