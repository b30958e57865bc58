// Turning the events of a MIDI file into a song of track rows and parameter changes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/cc_map.h"
#include "host/diagnostic.h"
#include "host/midi_file.h"
#include "host/parameter_layout.h"
#include "host/song.h"

struct MidiImportOptions {
  // Host ticks per quarter note. The time of an event inside its tick becomes the row's
  // delay (1/128 of a tick), so at 120 beats per minute and 16 ticks a beat an event is
  // placed within 11 samples at 44100 Hz, and a controller moves at most every 31 ms.
  uint32_t ticks_per_beat = 16;
  int32_t track_count = 0;  // 0 takes the machine's greatest track count
  CcMap cc_map;
};

// Notes are given tracks by a NoteAllocator; note-offs become note ends (255); MIDI
// velocity 1..127 becomes 1..128; controllers in the map become parameter changes; the
// tempo map sets the length of each tick. A track takes one event per tick: an event that
// finds its track's row taken moves to the next tick, without delay (a note-on replaces a
// note end in the same row instead). Keys above B-8 sound an octave (or two) lower.
// Pitch bend, aftertouch, program changes and system exclusive data are not played.
Outcome<Song> song_from_midi(const MidiFile& file, const MidiImportOptions& options,
                             const ParameterLayout& layout, std::string_view source);

// read_midi_file, then song_from_midi.
Outcome<Song> parse_midi_song(std::span<const uint8_t> bytes, std::string_view source,
                              const ParameterLayout& layout, const MidiImportOptions& options);
