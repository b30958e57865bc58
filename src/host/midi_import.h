// Turning the events of a MIDI file into a song of track rows and parameter changes.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/cc_map.h"
#include "host/diagnostic.h"
#include "host/midi_file.h"
#include "host/parameter_layout.h"
#include "host/song.h"
#include "midi/midi_notes.h"
#include "midi/pitch_scale.h"

// A parameter that pitch bends move: the machine has no bend of its own, so a bend moves
// its oscillator pitch parameters to the raw value nearest the bent pitch.
struct BendTarget {
  int32_t param = 0;  // index among the global parameters
  std::shared_ptr<const PitchScale> scale;
  int32_t base = 0;  // the value the patch gives it, on top of which the bend acts
};

// Channel 10 (bit 9) carries drums in General MIDI; played as pitched notes they are
// rarely what anyone wants, so it is left out unless asked for.
inline constexpr int kDrumChannel = 9;
inline constexpr std::bitset<16> kDefaultMidiChannels{0xFFFFu & ~(1u << kDrumChannel)};

struct MidiImportOptions {
  // Host ticks per quarter note. The time of an event inside its tick becomes the row's
  // delay (1/128 of a tick), so at 120 beats per minute and 16 ticks a beat an event is
  // placed within 11 samples at 44100 Hz, and a controller moves at most every 31 ms.
  uint32_t ticks_per_beat = 16;
  int32_t track_count = 0;  // 0 takes the machine's greatest track count
  CcMap cc_map;
  std::bitset<16> channels = kDefaultMidiChannels;  // bit c plays MIDI channel c + 1
  double bend_range = kDefaultBendRange;            // semitones of a full bend, 0..24
  std::vector<BendTarget> bend_targets;             // none: bends are not played
};

// Notes are given tracks by a NoteAllocator; note-offs become note ends (kNoteEnd); MIDI
// velocity 1..127 becomes 1..128; controllers in the map become parameter changes; the
// tempo map sets the length of each tick. A track takes one event per tick: an event that
// finds its track's row taken moves to the next tick, without delay (a note-on replaces a
// note end in the same row instead). Keys above B-8 sound an octave (or two) lower.
// Pitch bends move the bend targets; volume (CC 7) and expression (CC 11) set the rows'
// output gain. Like every controller, bends and volumes are not told apart by channel:
// the machine has one pitch and one output for all its voices. Events of channels not
// selected are left out. Aftertouch, program changes and system exclusive data are not
// played.
Outcome<Song> song_from_midi(const MidiFile& file, const MidiImportOptions& options,
                             const ParameterLayout& layout, std::string_view source);

// read_midi_file, then song_from_midi.
Outcome<Song> parse_midi_song(std::span<const uint8_t> bytes, std::string_view source,
                              const ParameterLayout& layout, const MidiImportOptions& options);

// A list of MIDI channels as musicians number them, such as "1,2,5-8" or "all".
Outcome<std::bitset<16>> parse_midi_channels(std::string_view text, std::string_view source);

// Whether the file holds a pitch bend on a selected channel, so that bend targets are needed.
bool has_pitch_bends(const MidiFile& file, const std::bitset<16>& channels);
