// MIDI files: the strict reader, and the conversion of its events into song rows.
#include <gtest/gtest.h>

#include "host/midi_import.h"
#include "host/smf_builder.h"
#include "host/real_machine.h"

namespace {

Outcome<MidiFile> read(const std::vector<uint8_t>& bytes) {
  return read_midi_file(bytes, "song.mid");
}

Outcome<Song> convert(const std::vector<uint8_t>& bytes, uint32_t ticks_per_beat = 4,
                      int32_t tracks = 4) {
  MidiImportOptions options;
  options.ticks_per_beat = ticks_per_beat;
  options.track_count = tracks;
  options.cc_map = default_cc_map(real_layout());
  return parse_midi_song(bytes, "song.mid", real_layout(), options);
}

// The cell of a track in the row at a tick, or null.
const TrackCell* cell_at(const Song& song, uint64_t tick, int32_t track) {
  for (const SongRow& row : song.patterns[0].rows) {
    if (row.tick != tick) continue;
    for (const TrackCell& c : row.cells) {
      if (c.track == track) return &c;
    }
  }
  return nullptr;
}

const SongRow* row_at(const Song& song, uint64_t tick) {
  for (const SongRow& row : song.patterns[0].rows) {
    if (row.tick == tick) return &row;
  }
  return nullptr;
}

TEST(MidiReader, MergesTracksAndFollowsRunningStatus) {
  SmfTrack conductor;
  conductor.tempo(0, 600000).end(960);
  SmfTrack notes;
  notes.event(0, {0x90, 60, 100})
      .event(0, {64, 90})             // running status: another note-on
      .event(240, {0xB2, 74, 100})    // controller on channel 3
      .event(0, {0xC0, 5})            // program change: one data byte, not kept
      .event(240, {0x90, 60, 0})      // note-on with velocity 0 ends the note
      .event(0, {0x80, 64, 0})
      .end();
  auto file = read(smf_file(1, 96, {conductor, notes}));
  ASSERT_TRUE(file) << file.error().text();
  const auto& e = file.value().events;
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].kind, MidiEvent::Kind::Tempo);
  EXPECT_EQ(e[0].microseconds_per_beat, 600000u);
  EXPECT_EQ(e[1].kind, MidiEvent::Kind::NoteOn);
  EXPECT_EQ(e[2].data1, 64);
  EXPECT_EQ(e[2].data2, 90);
  EXPECT_EQ(e[3].kind, MidiEvent::Kind::Controller);
  EXPECT_EQ(e[3].channel, 2);
  EXPECT_EQ(e[3].time, 240u);
  EXPECT_EQ(e[4].kind, MidiEvent::Kind::NoteOff);
  EXPECT_EQ(e[4].time, 480u);
  EXPECT_EQ(e[5].kind, MidiEvent::Kind::NoteOff);
  EXPECT_EQ(file.value().ticks_per_beat, 96);
  EXPECT_EQ(file.value().end_time, 960u);
}

struct MalformedMidi {
  const char* name;
  std::vector<uint8_t> bytes;
  uint64_t offset;
  const char* message;
};

void PrintTo(const MalformedMidi& m, std::ostream* os) { *os << m.name; }

std::vector<uint8_t> one_track(const SmfTrack& t) { return smf_file(0, 96, {t}); }

std::vector<uint8_t> with_header(std::initializer_list<uint8_t> header) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.insert(out.end(), header);
  return out;
}

std::vector<uint8_t> truncated_chunk() {
  std::vector<uint8_t> out = one_track(SmfTrack().end());
  out[21] = 50;  // the track chunk claims 50 bytes, the file holds 4
  return out;
}

class MalformedMidiFile : public testing::TestWithParam<MalformedMidi> {};

TEST_P(MalformedMidiFile, IsReportedAtItsByte) {
  auto file = read(GetParam().bytes);
  ASSERT_FALSE(file);
  const Diagnostic& d = file.error();
  ASSERT_TRUE(d.byte_offset.has_value()) << d.text();
  EXPECT_EQ(*d.byte_offset, GetParam().offset) << d.text();
  EXPECT_NE(d.message.find(GetParam().message), std::string::npos) << d.text();
  EXPECT_EQ(d.text().rfind("song.mid: byte ", 0), 0u) << d.text();
}

// Track data starts at byte 22: 14 header bytes and 8 of chunk header.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMidiFile,
    testing::Values(
        MalformedMidi{"Empty", {}, 0, "ends inside the header chunk"},
        MalformedMidi{"NotMidi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, 0,
                      "not a MIDI file"},
        MalformedMidi{"FormatTwo", with_header({0, 2, 0, 1, 0, 96}), 8, "format 2"},
        MalformedMidi{"FormatZeroWithTwoTracks", with_header({0, 0, 0, 2, 0, 96}), 10,
                      "must hold one track"},
        MalformedMidi{"SmpteDivision", with_header({0, 1, 0, 1, 0xE7, 0x28}), 12, "SMPTE"},
        MalformedMidi{"ZeroDivision", with_header({0, 1, 0, 1, 0, 0}), 12, "division of 0"},
        MalformedMidi{"ChunkPastTheEnd", truncated_chunk(), 22, "ends inside a chunk"},
        MalformedMidi{"QuantityTooLong", one_track(SmfTrack().quantity(0xFFFFFFFF)), 22,
                      "longer than four bytes"},
        MalformedMidi{"DataWithoutStatus", one_track(SmfTrack().event(0, {0x40, 0x40}).end()), 23,
                      "without a running status"},
        MalformedMidi{"StatusInsideEvent", one_track(SmfTrack().event(0, {0x90, 60, 0x90}).end()),
                      25, "expected a data byte below 128"},
        MalformedMidi{"ShortTempo", one_track(SmfTrack().event(0, {0xFF, 0x51, 2, 1, 2}).end()),
                      23, "tempo event must hold 3 bytes"},
        MalformedMidi{"ZeroTempo", one_track(SmfTrack().tempo(0, 0).end()), 23,
                      "tempo of 0"},
        MalformedMidi{"MetaPastTheTrack", one_track(SmfTrack().event(0, {0xFF, 0x01, 40, 'a'})),
                      26, "ends inside a meta event"},
        MalformedMidi{"NoEndOfTrack", one_track(SmfTrack().event(0, {0x90, 60, 100})), 26,
                      "without an end-of-track event"},
        MalformedMidi{"RealTimeMessage", one_track(SmfTrack().event(0, {0xF8}).end()), 23,
                      "does not belong"}),
    [](const testing::TestParamInfo<MalformedMidi>& case_info) { return std::string(case_info.param.name); });

TEST(MidiReader, HeaderAnnouncingMoreTracksThanTheFileHoldsIsRefused) {
  std::vector<uint8_t> bytes = smf_file(1, 96, {SmfTrack().end()});
  bytes[11] = 2;
  auto file = read(bytes);
  ASSERT_FALSE(file);
  EXPECT_EQ(*file.error().byte_offset, bytes.size());
  EXPECT_NE(file.error().message.find("announces 2 tracks, the file holds 1"), std::string::npos);
}

TEST(MidiImport, HugeDeltaTimesAreRefusedBeforeAnythingIsBuilt) {
  SmfTrack t;
  for (int i = 0; i < 100; ++i) t.event(0x0FFFFFFF, {0x90, 60, 100});
  auto song = convert(smf_file(0, 1, {t.end()}), 16);
  ASSERT_FALSE(song);
  EXPECT_NE(song.error().message.find("longer than"), std::string::npos);
}

TEST(MidiImport, NotesBecomeRowsWithTheirPlaceInTheTickAsDelay) {
  // 96 file ticks a beat, 4 host ticks a beat: 24 file ticks a host tick.
  SmfTrack t;
  t.event(36, {0x90, 69, 127})  // tick 1, half way: delay 64
      .event(60, {0x80, 69, 0})   // 96: tick 4 exactly
      .event(2, {0x90, 60, 1})    // 98: tick 4 on another track, delay 10
      .end(94);                   // 192: eight ticks
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const Song& s = song.value();
  EXPECT_EQ(s.tick_count, 8u);
  EXPECT_EQ(s.tick_length, TickLength::from_tempo(120, 4));  // no tempo event: 120
  const TrackCell* a4 = cell_at(s, 1, 0);
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->note, 0x5A);
  EXPECT_EQ(a4->velocity, 128);
  EXPECT_EQ(a4->delay, 64);
  const TrackCell* end = cell_at(s, 4, 0);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->note, 255);
  EXPECT_EQ(end->velocity, 255);
  EXPECT_EQ(end->delay, 0);
  // Track 0 was released just now; the new note goes to the track free for longest.
  const TrackCell* c4 = cell_at(s, 4, 1);
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(c4->note, 0x51);
  EXPECT_EQ(c4->velocity, 1);
  EXPECT_EQ(c4->delay, 10);  // 2/24 of a tick is 10.67/128
}

TEST(MidiImport, AChordBeyondTheTrackCountStealsTheOldestNote) {
  SmfTrack t;
  t.event(0, {0x90, 60, 100}).event(1, {0x90, 64, 100}).event(1, {0x90, 67, 100}).end(96);
  auto song = convert(smf_file(0, 96, {t}), 4, 2);
  ASSERT_TRUE(song) << song.error().text();
  // All three land in tick 0; the third takes track 0 from the first, whose row is
  // taken, so it sounds from the next tick.
  EXPECT_EQ(cell_at(song.value(), 0, 0)->note, 0x51);
  EXPECT_EQ(cell_at(song.value(), 0, 1)->note, 0x55);
  const TrackCell* g4 = cell_at(song.value(), 1, 0);
  ASSERT_NE(g4, nullptr);
  EXPECT_EQ(g4->note, 0x58);
  EXPECT_EQ(g4->delay, 0);
}

TEST(MidiImport, AnEventFindingItsRowTakenMovesOnAndANoteReplacesANoteEnd) {
  SmfTrack t;
  t.event(0, {0x90, 60, 100})   // tick 0
      .event(6, {0x80, 60, 0})  // also tick 0: the row is taken, so the end moves to tick 1
      .event(24, {0x90, 62, 100})  // 30: tick 1, delay 32, in the row of the moved end
      .end(66);
  auto song = convert(smf_file(0, 96, {t}), 4, 1);
  ASSERT_TRUE(song) << song.error().text();
  const TrackCell* d4 = cell_at(song.value(), 1, 0);
  ASSERT_NE(d4, nullptr);
  EXPECT_EQ(d4->note, 0x53);
  EXPECT_EQ(d4->delay, 32);
  EXPECT_EQ(row_at(song.value(), 1)->cells.size(), 1u);
}

TEST(MidiImport, ControllersMoveTheirParametersAndTheLastInATickWins) {
  SmfTrack t;
  t.event(0, {0xB0, 74, 0})
      .event(1, {0xB0, 74, 127})  // the same tick: this one counts
      .event(23, {0xB5, 74, 64})  // tick 1, channel 6: controllers are not per channel
      .event(0, {0xB0, 7, 100})   // volume is not in the map
      .end(24);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const SongRow* first = row_at(song.value(), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->changes.size(), 1u);
  EXPECT_EQ(first->changes[0].param, global("Filter1Cut"));
  EXPECT_EQ(first->changes[0].value, 32767);
  const SongRow* second = row_at(song.value(), 1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->changes.size(), 1u);
  EXPECT_EQ(second->changes[0].value, 16513);  // 64 x 32767 / 127 = 16512.50 rounded
}

TEST(MidiImport, TempoChangesTakeEffectAtTheFirstTickAtOrAfterThem) {
  SmfTrack t;
  t.tempo(0, 400000).tempo(96, 300000).tempo(4, 250000).end(92);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const Song& s = song.value();
  EXPECT_EQ(s.tick_length, TickLength::from_midi_tempo(400000, 4));
  ASSERT_NE(row_at(s, 4), nullptr);
  EXPECT_EQ(row_at(s, 4)->tick_length, TickLength::from_midi_tempo(300000, 4));
  ASSERT_NE(row_at(s, 5), nullptr);  // 100 file ticks: between host ticks 4 and 5
  EXPECT_EQ(row_at(s, 5)->tick_length, TickLength::from_midi_tempo(250000, 4));
}

TEST(MidiImport, KeysAboveB8SoundOctavesLowerWithAWarning) {
  SmfTrack t;
  t.event(0, {0x90, 127, 100}).event(0, {0x90, 119, 100}).end(96);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  EXPECT_EQ(cell_at(song.value(), 0, 0)->note, 0x98);  // key 115, G-8
  EXPECT_EQ(cell_at(song.value(), 0, 1)->note, 0x9C);  // key 119, B-8, unchanged
  ASSERT_EQ(song.value().warnings.size(), 1u);
  EXPECT_NE(song.value().warnings[0].find("1 notes above B-8"), std::string::npos);
}

}  // namespace
