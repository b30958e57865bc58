// MIDI events to song rows.
#include "host/midi_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <new>
#include <numeric>

#include "midi/midi_notes.h"
#include "midi/note_allocator.h"

namespace {

// Converts time-ordered MIDI events into a song of one pattern, and parses the channel list that
// selects among them. song_from_midi checks the options, then goes through the events once,
// turning each time into a tick and a delay and collecting cells, parameter changes, gains and
// tick lengths in rows keyed by tick. Later events depend on what earlier ones left behind: the
// latest row of each track, the volume and expression, the bend offset and the bases of the bend
// targets. A second pass over the rows builds the pattern and measures its duration, and counters
// kept on the way become warnings and remarks.
struct TrackState {
  int64_t last_tick = -1;  // the tick of the track's latest row
  size_t last_cell = 0;    // its cell in that row
  bool last_is_end = false;
};

}  // namespace

Outcome<Song> song_from_midi(const MidiFile& file, const MidiImportOptions& options,
                             const ParameterLayout& layout, std::string_view source) {
  try {
    const uint32_t tpb = options.ticks_per_beat;
    if (tpb < 1 || tpb > 256) return diagnostic_in(source, "ticks per beat must be 1..256");
    // Written as a negated range test so that NaN is refused too.
    if (!(options.bend_range >= 0.0 && options.bend_range <= kMaxBendRange)) {
      return diagnostic_in(source, "the bend range must be 0..24 semitones");
    }
    const int32_t tracks = options.track_count > 0 ? options.track_count : layout.max_tracks();
    // At least one track is required, even when the machine's minimum is 0.
    if (tracks < std::max(1, layout.min_tracks()) || tracks > layout.max_tracks()) {
      return diagnostic_in(source, "the machine plays " + std::to_string(layout.min_tracks()) +
                                       ".." + std::to_string(layout.max_tracks()) +
                                       " tracks, not " + std::to_string(tracks));
    }
    // The divisions below need this to be nonzero; read_midi_file refuses a header division of 0.
    const uint64_t ppq = file.ticks_per_beat;
    uint64_t last_time = file.end_time;
    for (const MidiEvent& e : file.events) last_time = std::max(last_time, e.time);
    // A file of at most 64 MiB holds at most 2^24 delta times of at most 2^28 ticks, so
    // times stay below 2^52 and times x 256 ticks per beat fit in 64 bits.
    const uint64_t end_tick = (last_time * tpb + ppq - 1) / ppq;
    if (end_tick > kMaxSongTicks) {
      return diagnostic_in(source,
                           "the song is longer than " + std::to_string(kMaxSongTicks) + " ticks");
    }

    Song song;
    song.track_count = tracks;
    song.ticks_per_beat = tpb;
    song.tick_length = TickLength::from_midi_tempo(500000, tpb);  // 120 beats per minute
    // Keyed by tick, so rows come out in order however they were created, and a reference to a row
    // stays valid while others are added.
    std::map<uint64_t, SongRow> rows;
    std::vector<TrackState> state(static_cast<size_t>(tracks));
    NoteAllocator allocator(tracks);
    size_t folded = 0;
    std::array<size_t, 16> left_out{};  // notes of channels not selected
    // Volume and expression are full until a controller says otherwise.
    uint8_t volume = kFullController;
    uint8_t expression = kFullController;
    std::vector<BendTarget> targets = options.bend_targets;
    // bent() dereferences the scale, so targets without one are dropped first; if none is left,
    // bends are counted as unplayed.
    std::erase_if(targets, [](const BendTarget& t) { return t.scale == nullptr; });
    double bend_offset = 0.0;  // semitones, the latest bend of any selected channel
    size_t held_bends = 0;
    size_t unplayed_bends = 0;

    auto row_at = [&](uint64_t tick) -> SongRow& {
      SongRow& row = rows[tick];
      row.tick = tick;
      return row;
    };
    auto set_change = [&](uint64_t tick, int32_t param, int32_t value) {
      SongRow& row = row_at(tick);
      for (ParameterChange& c : row.changes) {
        if (c.param == param) {
          c.value = value;  // the last value in a tick wins
          return;
        }
      }
      row.changes.push_back({param, value});
    };
    auto bend_target = [&](int32_t param) -> BendTarget* {
      for (BendTarget& t : targets) {
        if (t.param == param) return &t;
      }
      return nullptr;
    };
    // Works from the base and the current offset, not from the last bent value, so successive
    // bends do not add up.
    auto bent = [&](const BendTarget& target) {
      const PitchScale::Bent b = target.scale->bend(target.base, bend_offset);
      if (b.held_at_end) ++held_bends;
      return b.raw;
    };

    // Keeps one event per track and row, with the track's ticks ascending. If the track's latest
    // row is 10 and a note end arrives for tick 10 after a note, it goes to row 11 with delay 0; a
    // further note for tick 10 then replaces that end in row 11.
    auto place = [&](int32_t track, uint64_t tick, uint8_t delay, uint8_t note, uint8_t velocity) {
      TrackState& s = state[static_cast<size_t>(track)];
      const bool is_end = note == kNoteEnd;
      if (s.last_tick >= 0 && static_cast<uint64_t>(s.last_tick) >= tick) {
        if (s.last_is_end && !is_end) {
          // A new note in the row of a note end: the note replaces it.
          TrackCell& cell = rows[static_cast<uint64_t>(s.last_tick)].cells[s.last_cell];
          cell.note = note;
          cell.velocity = velocity;
          // The delay fits the event's own tick alone; in a later row the note is already late, so
          // it starts at once.
          cell.delay = static_cast<uint64_t>(s.last_tick) == tick ? delay : 0;
          s.last_is_end = false;
          return;
        }
        tick = static_cast<uint64_t>(s.last_tick) + 1;
        delay = 0;
      }
      SongRow& row = rows[tick];
      row.tick = tick;
      s.last_tick = static_cast<int64_t>(tick);
      // An index stays right when another track adds a cell to the row, where a pointer might not.
      s.last_cell = row.cells.size();
      s.last_is_end = is_end;
      row.cells.push_back(TrackCell{track, note, velocity, delay});
    };

    for (const MidiEvent& e : file.events) {
      // Tempo events belong to no channel, their channel field being just the default 0, so the
      // selection must not drop them.
      if (e.kind != MidiEvent::Kind::Tempo && !options.channels.test(e.channel)) {
        if (e.kind == MidiEvent::Kind::NoteOn) ++left_out[e.channel];
        continue;
      }
      const uint64_t position = e.time * tpb;
      const uint64_t tick = position / ppq;
      // The remainder becomes 128ths of a tick, 0..127: time 100 as above gives position 1600,
      // tick 16, remainder 64 and delay 64 * 128 / 96 = 85.
      const auto delay = static_cast<uint8_t>(position % ppq * 128 / ppq);
      // Distinct for each channel and key, as data1 is below 128. It uses the key before folding,
      // so two keys that fold onto the same pitch keep separate ids.
      const uint32_t key_id = uint32_t{e.channel} * 128 + e.data1;
      switch (e.kind) {
        case MidiEvent::Kind::NoteOn: {
          const int key = playable_key(e.data1);
          if (key != e.data1) ++folded;
          const int32_t track = allocator.note_on(key_id).track;
          place(track, tick, delay, note_byte_of_key(key), velocity_of(e.data2));
          break;
        }
        case MidiEvent::Kind::NoteOff: {
          const int32_t track = allocator.note_off(key_id);
          if (track >= 0) place(track, tick, delay, kNoteEnd, kKeepVelocity);
          break;
        }
        case MidiEvent::Kind::Controller: {
          if (e.data1 == kVolumeController || e.data1 == kExpressionController) {
            (e.data1 == kVolumeController ? volume : expression) = e.data2;
            // Independent of the map below: a volume or expression controller that is also mapped
            // changes its parameter as well.
            SongRow& row = row_at(tick);
            row.gain = controller_gain(volume, expression);  // the last in a tick wins
          }
          const auto& mapping = options.cc_map[e.data1];
          if (!mapping) break;
          const int32_t value = mapping->value(e.data2);
          if (BendTarget* target = bend_target(mapping->param)) {
            target->base = value;  // the bend now acts on top of the new value
            set_change(tick, mapping->param, bent(*target));
          } else {
            set_change(tick, mapping->param, value);
          }
          break;
        }
        case MidiEvent::Kind::PitchBend: {
          if (targets.empty()) {
            ++unplayed_bends;
            break;
          }
          // The offset outlasts this event, so a later controller on a bent parameter is converted
          // with it too.
          bend_offset = bend_fraction(bend_value(e.data1, e.data2)) * options.bend_range;
          for (BendTarget& target : targets) set_change(tick, target.param, bent(target));
          break;
        }
        case MidiEvent::Kind::Tempo: {
          // In force from the first tick that starts at or after the event.
          const uint64_t from = (position + ppq - 1) / ppq;
          const TickLength length = TickLength::from_midi_tempo(e.microseconds_per_beat, tpb);
          // The start needs no row: the song's own tick length is replaced, and the last such
          // event wins.
          if (from == 0) {
            song.tick_length = length;
          } else {
            SongRow& row = rows[from];
            row.tick = from;
            row.tick_length = length;
          }
          break;
        }
      }
    }

    Pattern pattern;
    pattern.name = "midi";
    pattern.length = std::max<uint64_t>(end_tick, 1);
    double seconds = 0.0;
    uint64_t segment_start = 0;
    TickLength length = song.tick_length;
    // Events pushed to later ticks can land beyond end_tick, so the length grows with the rows.
    // Each row with a tick length closes a segment timed at the old one: with a change at tick 32,
    // the first 32 ticks count at the initial length and the following ones at the new length.
    for (auto& [tick, row] : rows) {
      pattern.length = std::max(pattern.length, tick + 1);
      if (row.tick_length) {
        seconds += static_cast<double>(tick - segment_start) * length.in_seconds();
        segment_start = tick;
        length = *row.tick_length;
      }
      pattern.rows.push_back(std::move(row));
    }
    seconds += static_cast<double>(pattern.length - segment_start) * length.in_seconds();
    // The tick count is tested again because rows may have lengthened the pattern since the first
    // check.
    if (seconds > kMaxSongSeconds || pattern.length > kMaxSongTicks) {
      return diagnostic_in(source, "the song lasts " +
                                       std::to_string(static_cast<int64_t>(seconds)) +
                                       " seconds, longer than the limit of " +
                                       std::to_string(static_cast<int64_t>(kMaxSongSeconds)));
    }
    song.tick_count = pattern.length;
    song.patterns.push_back(std::move(pattern));
    song.sequence.push_back({0, 1});
    if (folded > 0) {
      song.warnings.push_back(std::to_string(folded) +
                              " notes above B-8 are played an octave or two lower");
    }
    if (held_bends > 0) {
      song.warnings.push_back(std::to_string(held_bends) +
                              " pitch bends go beyond the machine's pitch range and stop at "
                              "its end");
    }
    if (unplayed_bends > 0) {
      song.warnings.push_back(std::to_string(unplayed_bends) +
                              " pitch bends are not played: the machine has no pitch "
                              "parameters to bend");
    }
    const size_t unselected = std::accumulate(left_out.begin(), left_out.end(), size_t{0});
    // With the default selection the drum channel is the only one left out, so its count is the
    // whole of unselected.
    if (options.channels == kDefaultMidiChannels && left_out[kDrumChannel] > 0) {
      song.remarks.push_back("MIDI channel 10 (drums) left out, " +
                             std::to_string(left_out[kDrumChannel]) +
                             " notes; --channels all plays it");
    } else if (unselected > 0) {
      song.remarks.push_back(std::to_string(unselected) +
                             " notes of MIDI channels not selected left out");
    }
    return song;
  } catch (const std::bad_alloc&) {
    return diagnostic_in(source, "out of memory while converting the MIDI file");
  }
}

Outcome<std::bitset<16>> parse_midi_channels(std::string_view text, std::string_view source) {
  const auto refuse = [&] {
    return diagnostic_in(source, "expected MIDI channels 1..16 such as 1,2,5-8, or 'all', found '" +
                                     std::string(text) + "'");
  };
  if (text == "all") return std::bitset<16>{0xFFFF};
  std::bitset<16> channels;
  size_t start = 0;
  // An empty item goes through read() and is refused, so empty text, doubled commas and a trailing
  // comma all fail.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    // The digits must be used up to the last character: in 1-2-3 the part after the first dash is
    // 2-3, where parsing stops at the second dash and the item is refused.
    auto read = [](std::string_view digits, int& value) {
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      return !digits.empty() && result.ec == std::errc() &&
             result.ptr == digits.data() + digits.size() && value >= 1 && value <= 16;
    };
    if (dash == std::string_view::npos) {
      if (!read(item, first)) return refuse();
      last = first;
    } else if (!read(item.substr(0, dash), first) || !read(item.substr(dash + 1), last) ||
               last < first) {
      return refuse();
    }
    // Channels count from 1 and bits from 0: 5-8 sets bits 4 to 7. Repeated or overlapping items
    // set the same bits again.
    for (int c = first; c <= last; ++c) channels.set(static_cast<size_t>(c - 1));
    if (end == text.size()) break;
    start = end + 1;
  }
  return channels;
}

bool has_pitch_bends(const MidiFile& file, const std::bitset<16>& channels) {
  return std::any_of(file.events.begin(), file.events.end(), [&](const MidiEvent& e) {
    return e.kind == MidiEvent::Kind::PitchBend && channels.test(e.channel);
  });
}

Outcome<Song> parse_midi_song(std::span<const uint8_t> bytes, std::string_view source,
                              const ParameterLayout& layout, const MidiImportOptions& options) {
  auto file = read_midi_file(bytes, source);
  if (!file) return file.error();
  return song_from_midi(file.value(), options, layout, source);
}
