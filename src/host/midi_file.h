// A strict reader of Standard MIDI Files, formats 0 and 1, with running status.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"

struct MidiEvent {
  enum class Kind : uint8_t { NoteOn, NoteOff, Controller, Tempo, PitchBend };
  uint64_t time = 0;  // in the file's ticks from the start
  Kind kind = Kind::NoteOn;
  uint8_t channel = 0;
  uint8_t data1 = 0;  // key, controller number, or the low 7 bits of a pitch bend
  uint8_t data2 = 0;  // velocity, controller value, or the high 7 bits of a pitch bend
  uint32_t microseconds_per_beat = 0;  // for Tempo
};

struct MidiFile {
  uint16_t format = 0;
  uint16_t ticks_per_beat = 96;  // the header's division
  // Note, controller, pitch bend and tempo events of every track, merged by time; events at the
  // same time keep the order of their tracks and, within a track, of the file. A note-on with
  // velocity 0 is a note-off here.
  std::vector<MidiEvent> events;
  uint64_t end_time = 0;  // the latest end-of-track event
};

// More events than this is not music; the bound keeps memory in check.
inline constexpr size_t kMaxMidiEvents = 2'000'000;

// Reads a MIDI file. Every length is checked against the bytes; any input gives either the
// events or a diagnostic naming the byte offset and what was expected.
Outcome<MidiFile> read_midi_file(std::span<const uint8_t> bytes, std::string_view source);
