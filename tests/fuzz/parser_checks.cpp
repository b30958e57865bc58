// The promises of every reader of user files: a sound result, or an error placed in the input.
#include "fuzz/parser_checks.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/cc_map.h"
#include "host/midi_file.h"
#include "host/midi_import.h"
#include "host/parameter_layout.h"
#include "host/patch.h"
#include "host/song_text.h"
#include "plugin/entry_points.h"

namespace {

// Each entry point at the end of these checks hands one block of bytes to a reader and turns the
// outcome into a string, empty when the promises hold. A refusal goes to check_diagnostic, which
// tests that the reported place exists in the same bytes; a success goes to a check of the value's
// ranges. MIDI input passes two stages, reading and then conversion into a song, so its results
// meet both check_midi and check_song. The parameter layout is built once, on first use, and
// serves reader and check alike, so parameter indices mean the same to both.
constexpr std::string_view kSongSource = "fuzz.song";
constexpr std::string_view kMidiSource = "fuzz.mid";
constexpr std::string_view kPatchSource = "fuzz.json";

// The layout the host reads from this machine's own description.
const ParameterLayout& host_layout() {
  // A function-local static: the description is read at the first call, and the returned reference
  // stays good for later inputs.
  static const ParameterLayout layout = [] {
    auto read = ParameterLayout::from_info(*GetInfo(), "zu_tesslo");
    if (!read) std::abort();  // the machine's own description must read
    return read.value();
  }();
  return layout;
}

std::string_view as_text(const uint8_t* data, std::size_t size) {
  // The view copies nothing and carries its length, so zero bytes inside the input stay part of
  // the text.
  return {reinterpret_cast<const char*>(data), size};
}

// A diagnostic names its source and says something; a line and column, when given, lie
// within the text; a byte offset lies within the input or at its end. A missing word is
// placed where it would begin, one blank past the end of its line, so the column may
// stand up to two past the line's last character.
std::string check_diagnostic(const Diagnostic& d, std::string_view source, std::string_view text) {
  if (d.source != source) return "diagnostic names the source '" + d.source + "'";
  if (d.message.empty()) return "diagnostic without a message";
  if (d.byte_offset && *d.byte_offset > text.size()) return "diagnostic past the end: " + d.text();
  // Both zero means no line and column were given. A single zero falls through to the next test
  // and is refused.
  if (d.line == 0 && d.column == 0) return {};
  if (d.line < 1 || d.column < 1) return "diagnostic with an impossible place: " + d.text();
  int64_t line = 1;
  std::size_t start = 0;
  while (line < d.line) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return "diagnostic below the last line: " + d.text();
    start = end + 1;
    ++line;
  }
  // A last line without a newline gives npos, the largest size, so min picks the end of the text.
  // For the text "ab" start is 0 and end is 2, and columns 1 to 4 pass.
  const std::size_t end = std::min(text.find('\n', start), text.size());
  if (static_cast<std::size_t>(d.column) > end - start + 2) {
    return "diagnostic past the end of its line: " + d.text();
  }
  return {};
}

std::string check_change(const ParameterChange& c, const ParameterLayout& layout) {
  // The index is proved before it fetches the descriptor below. Just the globals count here, so a
  // change cannot name a track parameter.
  if (c.param < 0 || static_cast<std::size_t>(c.param) >= layout.globals().size()) {
    return "a change of parameter " + std::to_string(c.param);
  }
  const ParameterDescriptor& p = layout.globals()[static_cast<std::size_t>(c.param)];
  if (!p.in_range(c.value)) return p.name + " set to " + std::to_string(c.value);
  return {};
}

// A song keeps the bounds and value ranges song.h states.
std::string check_song(const Song& song, const ParameterLayout& layout) {
  // A song needs at least one track, even where the machine's own minimum is 0.
  if (song.track_count < std::max(1, layout.min_tracks()) ||
      song.track_count > layout.max_tracks()) {
    return "a song of " + std::to_string(song.track_count) + " tracks";
  }
  if (song.tick_count > kMaxSongTicks)
    return "a song of " + std::to_string(song.tick_count) + " ticks";
  if (song.tick_length.per == 0)
    return "a tick length of " + std::to_string(song.tick_length.seconds) + "/0 s";
  for (const ParameterChange& c : song.initial_values) {
    if (std::string fault = check_change(c, layout); !fault.empty())
      return "initial value: " + fault;
  }
  for (const Pattern& pattern : song.patterns) {
    uint64_t previous = 0;
    for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
      const SongRow& row = pattern.rows[r];
      // Ticks must rise strictly and stay below the length. With length 4, rows at 0 and 3 pass,
      // while a second row at 3 or a row at 4 is refused. The test of r lets the first row stand
      // at tick 0, the value previous starts with.
      if (row.tick >= pattern.length || (r > 0 && row.tick <= previous)) {
        return "pattern '" + pattern.name + "' has a row at tick " + std::to_string(row.tick);
      }
      previous = row.tick;
      if (row.tick_length && row.tick_length->per == 0) return "a tick length with a zero divisor";
      for (const TrackCell& cell : row.cells) {
        // The low four bits hold the semitone, 1 to 12, and the high bits the octave, 0 to 9. So
        // 0x51 passes with octave 5 and semitone 1, and 0x5D fails with semitone 13. A cell with
        // note 0 is refused as well.
        const int semitone = cell.note & 15;
        const bool note =
            cell.note == kNoteEnd || (semitone >= 1 && semitone <= 12 && (cell.note >> 4) <= 9);
        if (cell.track < 0 || cell.track >= song.track_count || !note ||
            (cell.velocity > 128 && cell.velocity != kKeepVelocity) || cell.delay > 127) {
          return "a cell of track " + std::to_string(cell.track) + " with note " +
                 std::to_string(cell.note) + ", velocity " + std::to_string(cell.velocity) +
                 ", delay " + std::to_string(cell.delay);
        }
      }
      for (const ParameterChange& c : row.changes) {
        if (std::string fault = check_change(c, layout); !fault.empty()) return fault;
      }
    }
  }
  for (const SequenceEntry& entry : song.sequence) {
    if (entry.pattern >= song.patterns.size())
      return "the sequence plays pattern " + std::to_string(entry.pattern);
  }
  return {};
}

std::string check_midi(const MidiFile& file) {
  if (file.events.size() > kMaxMidiEvents) return std::to_string(file.events.size()) + " events";
  uint64_t previous = 0;
  for (const MidiEvent& e : file.events) {
    // Equal times are allowed, since the notes of a chord start together.
    if (e.time < previous) return "events out of time order";
    previous = e.time;
    if (e.time > file.end_time) return "an event after the end of its track";
    // A tempo event is exempt, as its content is a beat length rather than a channel message.
    if (e.kind != MidiEvent::Kind::Tempo && (e.channel > 15 || e.data1 > 127 || e.data2 > 127)) {
      return "an event with channel " + std::to_string(e.channel) + " and data " +
             std::to_string(e.data1) + ", " + std::to_string(e.data2);
    }
  }
  return {};
}

}  // namespace

std::string check_song_text_input(const uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto song = parse_song_text(text, kSongSource, host_layout());
  if (!song) return check_diagnostic(song.error(), kSongSource, text);
  return check_song(song.value(), host_layout());
}

std::string check_midi_file_input(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto file = read_midi_file(bytes, kMidiSource);
  if (!file) {
    const Diagnostic& d = file.error();
    // A binary input is placed by its byte offset.
    if (!d.byte_offset) return "MIDI diagnostic without a byte offset: " + d.text();
    return check_diagnostic(d, kMidiSource, as_text(data, size));
  }
  // The events are checked before the import sees them, so a broken promise of the reader is not
  // taken for one of the conversion.
  if (std::string fault = check_midi(file.value()); !fault.empty()) return fault;
  MidiImportOptions options;
  options.cc_map = default_cc_map(host_layout());
  const auto song = song_from_midi(file.value(), options, host_layout(), kMidiSource);
  if (!song) return check_diagnostic(song.error(), kMidiSource, as_text(data, size));
  return check_song(song.value(), host_layout());
}

// The bytes go through two readers. A properly placed refusal by the patch reader does not end the
// check: the assignment reader still gets its turn.
std::string check_patch_input(const uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const ParameterLayout& layout = host_layout();
  const auto patch = parse_patch(text, kPatchSource, layout);
  if (!patch) {
    if (std::string fault = check_diagnostic(patch.error(), kPatchSource, text); !fault.empty())
      return fault;
  } else {
    std::vector<int32_t> seen;
    for (const ParameterChange& c : patch.value()) {
      if (std::string fault = check_change(c, layout); !fault.empty()) return "patch: " + fault;
      // The linear search stays short: each index in seen has passed check_change and repeats
      // return at once, so seen cannot outgrow the number of globals.
      if (std::find(seen.begin(), seen.end(), c.param) != seen.end())
        return "patch sets a parameter twice";
      seen.push_back(c.param);
    }
  }
  // The same bytes as one NAME=VALUE argument.
  const auto assignment = parse_assignment(text, "--set", layout);
  if (!assignment) return check_diagnostic(assignment.error(), "--set", text);
  return check_change(assignment.value(), layout);
}

std::string check_cc_map_input(const uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const ParameterLayout& layout = host_layout();
  const auto map = parse_cc_map(text, kPatchSource, layout);
  if (!map) return check_diagnostic(map.error(), kPatchSource, text);
  for (const auto& mapping : map.value()) {
    // A controller without a mapping has an empty entry.
    if (!mapping) continue;
    // Besides the two stated ends, the computed values at controller 0, 64 and 127 are tested, so
    // a slip in the scaling shows even when both ends are in range.
    for (const int32_t value : {mapping->low, mapping->high, mapping->value(0), mapping->value(64),
                                mapping->value(127)}) {
      if (std::string fault = check_change({mapping->param, value}, layout); !fault.empty()) {
        return "controller map: " + fault;
      }
    }
  }
  return {};
}
