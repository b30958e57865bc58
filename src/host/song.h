// A song as the host plays it: timing, the values of the first tick, patterns and order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/tick_clock.h"
#include "plugin/machine_base.h"

// Bounds that keep hostile inputs from asking for unbounded time or memory.
inline constexpr double kMaxSongSeconds = 3600.0;
inline constexpr uint64_t kMaxSongTicks = 10'000'000;
inline constexpr size_t kMaxInputBytes = 64u << 20;

// A track row that carries a note. Rows without one are not stored: the host writes
// each track parameter's no-value for them (note 0, velocity 255, delay 0).
struct TrackCell {
  int32_t track = 0;
  uint8_t note = 0;                  // octave << 4 | semitone 1..12, or kNoteEnd
  uint8_t velocity = kKeepVelocity;  // 0..128, or kKeepVelocity
  uint8_t delay = 0;                 // 0..127 of a tick
};

// A raw value for a global parameter, by its index among the globals.
struct ParameterChange {
  int32_t param = 0;
  int32_t value = 0;
};

// One tick of a pattern that carries something.
struct SongRow {
  uint64_t tick = 0;                      // from the start of its pattern
  std::optional<TickLength> tick_length;  // the tempo from this tick on
  std::vector<TrackCell> cells;
  std::vector<ParameterChange> changes;
  std::optional<float> gain;  // our host's output gain from this tick on (MIDI volume)
};

struct Pattern {
  std::string name;
  uint64_t length = 0;        // in ticks, empty rows included
  std::vector<SongRow> rows;  // increasing ticks below length
};

struct SequenceEntry {
  uint32_t pattern = 0;
  uint32_t repeats = 1;
};

// A song's `patch` line: the patch it starts from, by name or file, and where the line
// gives it. The program that plays the song finds the patch.
struct PatchReference {
  std::string name;
  int64_t line = 0;
  int64_t column = 0;
};

struct Song {
  int32_t track_count = 1;
  uint32_t ticks_per_beat = 4;
  TickLength tick_length;  // of the first tick
  std::optional<int32_t> sample_rate;
  std::optional<PatchReference> patch;
  // The song's own settings, written on the first tick over the parameter defaults (and
  // over its patch, once the player of the song has put the patch's values first).
  std::vector<ParameterChange> initial_values;
  std::vector<Pattern> patterns;
  std::vector<SequenceEntry> sequence;
  uint64_t tick_count = 0;            // the whole sequence
  std::vector<std::string> warnings;  // what the reader changed to play the song
  std::vector<std::string> remarks;   // what it left out on purpose, for the summary line
};
