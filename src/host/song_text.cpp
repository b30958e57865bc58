// Reading songs in the text pattern format.
#include "host/song_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <new>

#include "host/parameter_value.h"

namespace {

// Turns song text into a Song, or into one diagnostic that carries the further problems.
// SongTextReader::read cuts the text into lines, and read_line splits each into tokens and passes
// them to header_line or to pattern_row, depending on whether open_pattern_ is set. A mistake in a
// line travels as a thrown Stop, which read catches before it goes on. Sequence names are only
// collected while reading; finish looks them up after the last line, so a sequence may stand
// before its patterns. note_byte_from_name and note_name convert between written notes and note
// bytes.
constexpr std::array<std::string_view, 12> kSemitoneNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                             "F#", "G-", "G#", "A-", "A#", "B-"};

// text is a view into the song text, so a token is good only as long as that buffer; names that
// outlive the line are copied into a std::string.
struct Token {
  std::string_view text;
  int64_t column;  // 1-based
};

// Words separated by blanks; '|' is a word of its own; '#' at the start of a word
// begins a comment (inside a word it is a sharp, as in C#4).
std::vector<Token> tokenize(std::string_view line) {
  // For example, "C-4 v100|off" gives "C-4" at column 1, "v100" at 5, "|" at 9 and "off" at 10.
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // A '|' ends the word before it, so a '#' right after a '|' starts a comment too.
      break;
    } else if (c == '|') {
      tokens.push_back({line.substr(i, 1), static_cast<int64_t>(i) + 1});
      ++i;
    } else {
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '|') {
        ++i;
      }
      tokens.push_back({line.substr(start, i - start), static_cast<int64_t>(start) + 1});
    }
  }
  return tokens;
}

bool parse_decimal(std::string_view text, int64_t& value) {
  // Twelve digits stay far inside 64 bits, so from_chars cannot overflow. Digits are the only
  // characters let through, which refuses signs; leading zeros are accepted.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "x2" after a pattern name in the sequence repeats it.
bool is_repeat_count(std::string_view text) {
  // "x" alone and "x2b" are no counts and may name patterns. The size is not judged here: "x99999"
  // counts as a repeat count and is refused later by its range.
  return text.size() > 1 && text[0] == 'x' &&
         text.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// Looked up once by read(), which refuses a layout that lacks one of them. track_cell therefore
// uses the pointers without a null check.
struct NoteFields {
  const ParameterDescriptor* note = nullptr;
  const ParameterDescriptor* velocity = nullptr;
  const ParameterDescriptor* delay = nullptr;
};

// Reads one song per object: read() moves song_ out at the end. The text, the source name and the
// layout are referred to, not copied, and must outlive the reader.
class SongTextReader {
 public:
  SongTextReader(std::string_view text, std::string_view source, const ParameterLayout& layout)
      : text_(text), source_(source), layout_(layout) {}

  Outcome<Song> read();

 private:
  // A problem ends the reading of its line; the reader goes on with the next line, so
  // that one run reports several mistakes, until kMaxReportedProblems. A fatal problem,
  // after which later lines cannot be read as meant, ends the reading at once.
  static constexpr size_t kMaxReportedProblems = 10;
  // Thrown by fail and fail_fatally and caught in read()'s line loop, so it may only be thrown
  // from code that runs under read_line.
  struct Stop {
    Diagnostic diagnostic;
    bool fatal = false;
  };

  // Takes the line from line_number_, so callers give only the column. Since it never returns, the
  // code after a failed check may rely on what was checked, such as a pointer not being null.
  [[noreturn]] void fail(int64_t column, std::string message) {
    throw Stop{diagnostic_at(source_, line_number_, column, std::move(message))};
  }
  [[noreturn]] void fail_fatally(int64_t column, std::string message) {
    throw Stop{diagnostic_at(source_, line_number_, column, std::move(message)), true};
  }
  // Adds to problems_ instead of throwing: finish() runs outside the try block that catches Stop,
  // and after the last line there is nothing left to skip.
  void report_at_end(std::string message) {
    const auto [line, column] = line_and_column(text_, text_.size());
    problems_.push_back(diagnostic_at(source_, line, column, std::move(message)));
  }

  // A decimal number in min..max; prefix is the letter that the token puts before it.
  int64_t number(const Token& token, std::string_view text, int64_t min, int64_t max,
                 std::string_view what, std::string_view prefix = "") {
    int64_t value = 0;
    // Text that is no number and a number out of range get the same message, which quotes the
    // whole token. For "x0" the text is "0" and the message asks for x1..x9999. A bare "v" leaves
    // empty text and fails here as well.
    if (!parse_decimal(text, value) || value < min || value > max) {
      fail(token.column, "expected " + std::string(what) + " " + std::string(prefix) +
                             std::to_string(min) + ".." + std::string(prefix) +
                             std::to_string(max) + ", found " + in_quotes(token.text));
    }
    return value;
  }

  void read_line(std::string_view line);
  void header_line(const std::vector<Token>& tokens);
  void sequence_line(const std::vector<Token>& tokens);
  void pattern_row(const std::vector<Token>& tokens);
  void parameter_changes(const std::vector<Token>& tokens, size_t begin, size_t end,
                         std::vector<ParameterChange>& changes, bool set_line);
  std::optional<TrackCell> track_cell(const std::vector<Token>& tokens, size_t begin, size_t end);
  void finish(Song& song);

  std::string_view text_;
  std::string_view source_;
  const ParameterLayout& layout_;
  // Raised before each line is read, so the first line is 1.
  int64_t line_number_ = 0;

  Song song_;
  NoteFields fields_;
  // Set only after the value was accepted. A line with a bad value therefore does not count as
  // given, and a later correct line is not called a duplicate.
  std::optional<uint32_t> tempo_;
  std::optional<uint32_t> ticks_per_beat_;
  bool have_tracks_ = false;
  // Null while header lines are expected, otherwise the pattern that takes the rows: an element of
  // song_.patterns or dropped_. The pointer stays good because song_.patterns grows only in
  // header_line, which runs only while no pattern is open.
  Pattern* open_pattern_ = nullptr;
  int64_t open_pattern_line_ = 0;
  // From a pattern's name to its position in song_.patterns. std::less<> allows a lookup by
  // string_view without making a string.
  std::map<std::string, uint32_t, std::less<>> pattern_index_;
  struct PendingEntry {
    std::string name;
    uint32_t repeats;
    int64_t line;
    int64_t column;
  };
  // The sequence in written order, with the place of each name so that finish() can point at one
  // it does not find.
  std::vector<PendingEntry> pending_sequence_;
  // Where each parameter of the `set` lines was given, to catch it given twice.
  std::map<int32_t, std::pair<int64_t, int64_t>> set_at_;
  // A pattern whose header line was wrong: its rows are read and checked, then dropped.
  Pattern dropped_;
  // In the order found; the first becomes the diagnostic that read() returns and the others go
  // into its also.
  std::vector<Diagnostic> problems_;
};

void SongTextReader::header_line(const std::vector<Token>& tokens) {
  const Token& word = tokens[0];
  // With the value missing, the column is where it would start: "tempo" at column 1 gives 1 + 5 +
  // 1 = 7. With too many values, it is the first surplus one.
  auto single_value = [&](std::string_view what) -> const Token& {
    if (tokens.size() != 2) {
      fail(tokens.size() < 2 ? word.column + static_cast<int64_t>(word.text.size()) + 1
                             : tokens[2].column,
           "expected one value after " + in_quotes(word.text) + " (" + std::string(what) + ")");
    }
    return tokens[1];
  };
  auto once = [&](bool already) {
    if (already) fail(word.column, in_quotes(word.text) + " is given twice");
  };
  if (word.text == "tempo") {
    once(tempo_.has_value());
    const Token& v = single_value("beats per minute");
    tempo_ = static_cast<uint32_t>(number(v, v.text, 16, 500, "beats per minute"));
  } else if (word.text == "ticks-per-beat") {
    once(ticks_per_beat_.has_value());
    const Token& v = single_value("ticks per beat");
    ticks_per_beat_ = static_cast<uint32_t>(number(v, v.text, 1, 256, "ticks per beat"));
  } else if (word.text == "tracks") {
    once(have_tracks_);
    const Token& v = single_value("track count");
    // The lower bound is at least 1 even when the layout's minimum is smaller, so a song has a
    // track to write notes in.
    song_.track_count = static_cast<int32_t>(number(v, v.text, std::max(1, layout_.min_tracks()),
                                                    layout_.max_tracks(), "a track count"));
    have_tracks_ = true;
  } else if (word.text == "rate") {
    once(song_.sample_rate.has_value());
    const Token& v = single_value("samples per second");
    song_.sample_rate = static_cast<int32_t>(number(v, v.text, 8000, 192000, "a sample rate"));
  } else if (word.text == "patch") {
    once(song_.patch.has_value());
    if (tokens.size() < 2) {
      fail(word.column + 6,
           "expected a patch after 'patch', a name such as Warm Saw Bass or a "
           "file such as my-bass.json");
    }
    // The name is the rest of the line, its words one blank apart.
    PatchReference patch{std::string(tokens[1].text), line_number_, tokens[1].column};
    for (size_t i = 2; i < tokens.size(); ++i) patch.name += " " + std::string(tokens[i].text);
    song_.patch = std::move(patch);
  } else if (word.text == "set") {
    if (tokens.size() < 2) {
      fail(word.column + 4, "expected parameter values such as Filter1Cut=12000 after 'set'");
    }
    parameter_changes(tokens, 1, tokens.size(), song_.initial_values, true);
  } else if (word.text == "pattern") {
    // pattern_row needs the track count to split a row into cells. A header line whose value was
    // refused counts as missing here. When several are missing, only the first in the order tempo,
    // ticks-per-beat, tracks is named.
    if (!have_tracks_ || !tempo_ || !ticks_per_beat_) {
      // Without them no row can be read.
      fail_fatally(word.column, std::string("the header must give ") +
                                    (!tempo_            ? "'tempo'"
                                     : !ticks_per_beat_ ? "'ticks-per-beat'"
                                                        : "'tracks'") +
                                    " before the first pattern");
    }
    // A wrong pattern line still opens a pattern, so that its rows are read as rows.
    auto fail_dropping = [&](int64_t column, std::string message) {
      // The pattern must be open before fail throws; otherwise each of its rows would be read as a
      // header line and reported. Starting from an empty Pattern clears the length and rows of an
      // earlier dropped one.
      dropped_ = Pattern{};
      open_pattern_ = &dropped_;
      open_pattern_line_ = line_number_;
      fail(column, std::move(message));
    };
    if (tokens.size() != 2) {
      fail_dropping(tokens.size() < 2 ? word.column + 8 : tokens[2].column,
                    "expected one pattern name after 'pattern'");
    }
    const Token& name = tokens[1];
    // sequence_line tells counts from names by their look alone, so a pattern named "x2" could
    // never be played.
    if (is_repeat_count(name.text)) {
      fail_dropping(name.column,
                    "a pattern name may not look like a repeat count: " + in_quotes(name.text));
    }
    if (pattern_index_.count(name.text) != 0) {
      fail_dropping(name.column, "pattern " + in_quotes(name.text) + " is defined twice");
    }
    // The size before push_back is the index that the new pattern gets, so this line must come
    // first.
    pattern_index_.emplace(std::string(name.text), static_cast<uint32_t>(song_.patterns.size()));
    song_.patterns.push_back(Pattern{std::string(name.text), 0, {}});
    // Taken after push_back, which may move the vector's elements.
    open_pattern_ = &song_.patterns.back();
    open_pattern_line_ = line_number_;
  } else if (word.text == "sequence") {
    sequence_line(tokens);
  } else if (word.text == "end") {
    fail(word.column, "'end' without an open pattern");
  } else {
    fail(word.column,
         "expected 'tempo', 'ticks-per-beat', 'tracks', 'rate', 'patch', 'set', "
         "'pattern' or 'sequence', found " +
             in_quotes(word.text));
  }
}

void SongTextReader::sequence_line(const std::vector<Token>& tokens) {
  if (tokens.size() < 2) fail(tokens[0].column + 9, "expected pattern names after 'sequence'");
  // True only right after a name, so "A x2 B" plays A twice and B once, while "A x2 x3" and a line
  // that starts with a count are refused. It also makes sure that back() below is an entry of this
  // line. Several sequence lines add up to one sequence.
  bool after_name = false;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.text == "|") fail(t.column, "expected a pattern name, found '|'");
    if (is_repeat_count(t.text)) {
      if (!after_name) fail(t.column, "a repeat count must follow a pattern name");
      const int64_t n = number(t, t.text.substr(1), 1, 9999, "a repeat count", "x");
      pending_sequence_.back().repeats = static_cast<uint32_t>(n);
      after_name = false;
    } else {
      after_name = true;
      pending_sequence_.push_back({std::string(t.text), 1, line_number_, t.column});
    }
  }
}

void SongTextReader::parameter_changes(const std::vector<Token>& tokens, size_t begin, size_t end,
                                       std::vector<ParameterChange>& changes, bool set_line) {
  // A value given twice in one row (or in the `set` lines) is a mistake: only one of
  // them could take effect.
  std::vector<std::pair<int32_t, int64_t>> in_this_line;  // parameter, column
  for (size_t i = begin; i < end; ++i) {
    const Token& t = tokens[i];
    // The first '=' splits the token. In "Filter1Cut=12000" it is at index 10; with the token at
    // column 5, a problem in the value is reported at 5 + 10 + 1 = 16, where the value starts.
    const size_t eq = t.text.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      fail(t.column,
           "expected a parameter value such as Filter1Cut=12000 or Filter1Cut=1200Hz, "
           "found " +
               in_quotes(t.text));
    }
    const std::string_view name = t.text.substr(0, eq);
    const ParameterDescriptor* p = layout_.find_global(name);
    if (p == nullptr) fail(t.column, layout_.unknown_global_message(name));
    // A raw value or a value in the parameter's unit, written without blanks in a song.
    const ValueReading value = read_parameter_value(*p, t.text.substr(eq + 1));
    if (!value.ok()) fail(t.column + static_cast<int64_t>(eq) + 1, value.problem);
    // A change stores the parameter's position in globals(). The subtraction is defined only while
    // p points into that same array.
    const auto param = static_cast<int32_t>(&*p - layout_.globals().data());
    for (const auto& [earlier, column] : in_this_line) {
      if (earlier == param) {
        fail(t.column, p->name + " is given twice in this " + (set_line ? "line" : "row") +
                           " (first at column " + std::to_string(column) + ")");
      }
    }
    // The loop above sees only this line; set_at_ finds a parameter given on an earlier set line.
    // Pattern rows skip this, since a later row may change the same parameter again.
    if (set_line) {
      if (const auto found = set_at_.find(param); found != set_at_.end()) {
        fail(t.column, p->name + " is set twice (first on line " +
                           std::to_string(found->second.first) + ", column " +
                           std::to_string(found->second.second) + ")");
      }
    }
    in_this_line.emplace_back(param, t.column);
    changes.push_back({param, value.raw});
  }
  if (set_line) {
    // Recorded only when the whole line was accepted, so a line that failed is not named as the
    // first place of a value.
    for (const auto& [param, column] : in_this_line) set_at_[param] = {line_number_, column};
  }
}

std::optional<TrackCell> SongTextReader::track_cell(const std::vector<Token>& tokens, size_t begin,
                                                    size_t end) {
  // An empty cell and "---" both answer nullopt, and pattern_row then stores no cell for that
  // track.
  if (begin == end) return std::nullopt;
  const Token& first = tokens[begin];
  TrackCell cell;
  if (first.text == "---") {
    if (end - begin > 1) fail(tokens[begin + 1].column, "a cell without a note takes nothing more");
    return std::nullopt;
  }
  if (first.text == "off") {
    // "off" skips the note range check but may still be followed by a velocity and a delay, as in
    // "off d64".
    cell.note = kNoteEnd;
  } else {
    const uint8_t note = note_byte_from_name(first.text);
    // 0 is note_byte_from_name's answer for text that is no note. A well-formed note must also lie
    // in the range that the machine's Note parameter takes.
    if (note == 0 || note < fields_.note->min_value || note > fields_.note->max_value) {
      fail(first.column,
           "expected a note from C--1 to B-8 such as C-4, F#3 or Bb2, 'off' or "
           "'---', found " +
               in_quotes(first.text));
    }
    cell.note = note;
  }
  bool have_velocity = false;
  bool have_delay = false;
  for (size_t i = begin + 1; i < end; ++i) {
    const Token& t = tokens[i];
    // The first character exists because tokenize makes no empty tokens.
    const char kind = t.text[0];
    // Velocity and delay may come in either order, each once: in "C-4 v100 v90" the second one
    // falls through to the error below. A value not given keeps the default of TrackCell.
    if ((kind == 'v' && !have_velocity) || (kind == 'd' && !have_delay)) {
      const ParameterDescriptor* p = kind == 'v' ? fields_.velocity : fields_.delay;
      const auto value = static_cast<uint8_t>(
          number(t, t.text.substr(1), p->min_value, p->max_value,
                 kind == 'v' ? "a velocity" : "a delay", kind == 'v' ? "v" : "d"));
      (kind == 'v' ? cell.velocity : cell.delay) = value;
      (kind == 'v' ? have_velocity : have_delay) = true;
    } else {
      fail(t.column,
           "expected a velocity such as v100 or a delay such as d64 after the note, "
           "found " +
               in_quotes(t.text));
    }
  }
  return cell;
}

void SongTextReader::pattern_row(const std::vector<Token>& tokens) {
  // A wrong row still takes its tick, so that later problems are placed as meant.
  SongRow row;
  // The row takes the old length as its tick, so the first row is tick 0 and leaves the length at
  // 1. This happens before any check that can throw.
  row.tick = open_pattern_->length++;
  if (open_pattern_->length > kMaxSongTicks) {
    // Fatal, because each further row of this pattern would be too long as well and would only
    // repeat the message.
    fail_fatally(1, "pattern " + in_quotes(open_pattern_->name) + " is longer than " +
                        std::to_string(kMaxSongTicks) + " rows");
  }
  // Split the row into cells at '|'.
  std::vector<std::pair<size_t, size_t>> cells;
  size_t begin = 0;
  // Runs one step past the last token to close the last cell, which has no '|' after it; the size
  // test comes first to keep the index in range. "C-4 | | off" has four tokens and gives the cells
  // (0,1), (2,2) and (3,4), the middle one empty.
  for (size_t i = 0; i <= tokens.size(); ++i) {
    if (i == tokens.size() || tokens[i].text == "|") {
      cells.emplace_back(begin, i);
      begin = i + 1;
    }
  }
  const size_t tracks = static_cast<size_t>(song_.track_count);
  // One cell more than there are tracks holds parameter values: with two tracks, "C-4 | off |
  // Filter1Cut=12000" has three cells. A row may also end in '|', which gives an empty last cell
  // and no changes.
  if (cells.size() != tracks && cells.size() != tracks + 1) {
    fail(1, "expected " + std::to_string(tracks) + " track cell" + (tracks == 1 ? "" : "s") +
                " separated by '|' (and parameter values after one more '|'), found " +
                std::to_string(cells.size()) + " cell" + (cells.size() == 1 ? "" : "s"));
  }
  for (size_t c = 0; c < tracks; ++c) {
    if (auto cell = track_cell(tokens, cells[c].first, cells[c].second)) {
      cell->track = static_cast<int32_t>(c);
      row.cells.push_back(*cell);
    }
  }
  if (cells.size() == tracks + 1) {
    parameter_changes(tokens, cells[tracks].first, cells[tracks].second, row.changes, false);
  }
  // Rows without content are not stored but are counted in length. The stored rows therefore have
  // gaps between their ticks, which rise strictly.
  if (!row.cells.empty() || !row.changes.empty()) open_pattern_->rows.push_back(std::move(row));
}

void SongTextReader::read_line(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // Made unsigned so that bytes from 0x80 up, as in UTF-8 text, are not taken for negative
    // values and refused. The test covers the whole line, its comment included.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 && c != '\t' && c != '\r') {
      fail(static_cast<int64_t>(i) + 1,
           "unexpected control character " + std::to_string(c) + " in a text song");
    }
  }
  const std::vector<Token> tokens = tokenize(line);
  // Blank lines and lines with only a comment take no tick, even inside a pattern; a silent row
  // needs "---" or a '|'.
  if (tokens.empty()) return;
  if (open_pattern_ == nullptr) {
    header_line(tokens);
  } else if (tokens.size() == 1 && tokens[0].text == "end") {
    const Pattern* closed = open_pattern_;
    // Cleared before the length check, because fail throws; left open, the pattern would swallow
    // the header lines that follow.
    open_pattern_ = nullptr;
    if (closed->length == 0) {
      fail(tokens[0].column, "pattern " + in_quotes(closed->name) + " has no rows");
    }
  } else {
    pattern_row(tokens);
  }
}

void SongTextReader::finish(Song& song) {
  // The end of the text does not close a pattern, so a missing "end" is a problem even when the
  // rows were read well.
  if (open_pattern_ != nullptr) {
    report_at_end("pattern " + in_quotes(open_pattern_->name) + " opened on line " +
                  std::to_string(open_pattern_line_) + " has no 'end'");
  }
  if (pending_sequence_.empty()) report_at_end("the song has no 'sequence' line");
  for (const PendingEntry& entry : pending_sequence_) {
    const auto found = pattern_index_.find(entry.name);
    if (found == pattern_index_.end()) {
      problems_.push_back(diagnostic_at(source_, entry.line, entry.column,
                                        "no pattern named " + in_quotes(entry.name)));
    } else {
      // Names that were not found are skipped, so sequence and pending_sequence_ line up by index
      // only when no problem was recorded. The return below guarantees that for the loop that
      // follows.
      song.sequence.push_back({found->second, entry.repeats});
    }
  }
  // Without a header no pattern was read, and every name above went unfound.
  if (!problems_.empty() || !tempo_ || !ticks_per_beat_) return;
  song.ticks_per_beat = *ticks_per_beat_;
  song.tick_length = TickLength::from_tempo(*tempo_, *ticks_per_beat_);
  uint64_t ticks = 0;
  for (size_t i = 0; i < song.sequence.size(); ++i) {
    const SequenceEntry& entry = song.sequence[i];
    // A pattern of 64 rows played twice adds 128 ticks; at 120 beats per minute and 4 ticks per
    // beat a tick lasts 60 / 480 = 0.125 seconds, so that is 16 seconds. Testing after each entry
    // stops the sum early and points at the entry that crosses the limit.
    ticks += song.patterns[entry.pattern].length * entry.repeats;
    const double seconds = static_cast<double>(ticks) * song.tick_length.in_seconds();
    if (ticks > kMaxSongTicks || seconds > kMaxSongSeconds) {
      const PendingEntry& at = pending_sequence_[i];
      problems_.push_back(diagnostic_at(
          source_, at.line, at.column,
          "the sequence is longer than " + std::to_string(static_cast<int>(kMaxSongSeconds)) +
              " seconds or " + std::to_string(kMaxSongTicks) + " ticks"));
      return;
    }
  }
  song.tick_count = ticks;
}

Outcome<Song> SongTextReader::read() {
  try {
    fields_.note = layout_.find_track_param("Note");
    fields_.velocity = layout_.find_track_param("Velocity");
    fields_.delay = layout_.find_track_param("Delay");
    if (fields_.note == nullptr || fields_.velocity == nullptr || fields_.delay == nullptr) {
      return diagnostic_in(source_,
                           "the machine has no Note, Velocity and Delay track "
                           "parameters to play a song with");
    }
    if (text_.size() > kMaxInputBytes) {
      return diagnostic_in(
          source_, "the song is larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");
    }
    size_t start = 0;
    bool stopped = false;
    while (!stopped) {
      // Text that ends in a newline gives one last empty line, which read_line ignores; empty text
      // gives just that one line. start never passes text_.size(), so substr does not throw.
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      ++line_number_;
      try {
        read_line(text_.substr(start, end - start));
      } catch (const Stop& stop) {
        problems_.push_back(stop.diagnostic);
        stopped = stop.fatal;
        // Each line adds at most one problem here, so the count cannot jump over the limit and an
        // equality test is enough. No note is added when the tenth problem is on the last line, as
        // nothing is left unread.
        if (problems_.size() == kMaxReportedProblems && end < text_.size()) {
          problems_.push_back(diagnostic_at(source_, line_number_, 1,
                                            "too many problems; the rest of the song is not read"));
          stopped = true;
        }
      }
      if (end == text_.size()) break;
      start = end + 1;
    }
    // Skipped after an early stop: patterns or a sequence in the unread lines would be reported as
    // missing.
    if (!stopped) finish(song_);
    // finish() can add a problem for every unknown sequence name, so the list is cut again, to
    // eleven entries at most.
    if (problems_.size() > kMaxReportedProblems + 1) problems_.resize(kMaxReportedProblems + 1);
    if (problems_.empty()) return std::move(song_);
    Diagnostic first = std::move(problems_.front());
    first.also.assign(std::make_move_iterator(problems_.begin() + 1),
                      std::make_move_iterator(problems_.end()));
    return first;
  } catch (const std::bad_alloc&) {
    // An allocation that fails while a line is read ends up here too, since the inner catch takes
    // only Stop.
    return diagnostic_in(source_, "out of memory while reading the song");
  }
}

}  // namespace

// The high nibble is the octave plus one and the low nibble the semitone plus one. "A-4" gives 5
// and 10, so 0x5A; "Bb3" gives 4 and 11, so 0x4B. The range runs from "C--1" = 1 to "B-8" = 9 x 16
// + 12 = 156. The low nibble is never 0, which leaves 0 free to mean no note.
uint8_t note_byte_from_name(std::string_view name) {
  if (name.size() < 3) return 0;
  // Semitones of C D E F G A B from C; letters in either case.
  constexpr std::string_view kLetters = "CDEFGAB";
  constexpr int kNaturals[] = {0, 2, 4, 5, 7, 9, 11};
  // toupper is defined only for values of unsigned char, so a negative char must be converted
  // first.
  const auto letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  const size_t which = kLetters.find(letter);
  if (which == std::string_view::npos) return 0;
  int semitone = kNaturals[which];
  // '-' natural, '#' sharp, 'b' flat; only between two naturals a tone apart, so that a
  // note never leaves its octave (no E#, B#, Cb or Fb).
  const char accidental = name[1];
  // For "E#4" this is false, so the '#' falls through to the last test below, is not '-', and the
  // answer is 0.
  const bool tone_above = letter != 'E' && letter != 'B';
  const bool tone_below = letter != 'C' && letter != 'F';
  if (accidental == '#' && tone_above) {
    semitone += 1;
  } else if (accidental == 'b' && tone_below) {
    semitone -= 1;
  } else if (accidental != '-') {
    return 0;
  }
  // Takes the whole rest of the name, so "-1" fits and trailing characters, as in "C-45", are
  // refused.
  const std::string_view octave = name.substr(2);
  int display_octave = 0;
  if (octave == "-1") {
    display_octave = -1;
  } else if (octave.size() == 1 && octave[0] >= '0' && octave[0] <= '8') {
    display_octave = octave[0] - '0';
  } else {
    return 0;
  }
  // The octave nibble is one above the octave musicians name, so A-4 is 440 Hz.
  return static_cast<uint8_t>((display_octave + 1) << 4 | (semitone + 1));
}

std::string note_name(uint8_t note) {
  // A low nibble of 0 or 13 to 15 names no semitone and gives "?". Black keys are written as
  // sharps, so the byte of "Bb3", 0x4B, comes back as "A#3".
  const int semitone = note & 15;
  if (semitone < 1 || semitone > 12) return "?";
  return std::string(kSemitoneNames[static_cast<size_t>(semitone - 1)]) +
         std::to_string((note >> 4) - 1);
}

Outcome<Song> parse_song_text(std::string_view text, std::string_view source,
                              const ParameterLayout& layout) {
  SongTextReader reader(text, source, layout);
  return reader.read();
}
