// MIDI files: the strict reader, and the conversion of its events into song rows.
#include <cmath>
#include <gtest/gtest.h>

#include "host/midi_import.h"
#include "host/real_machine.h"
#include "host/smf_builder.h"
#include "midi/midi_notes.h"

namespace {

// The tests assemble MIDI files with SmfTrack and smf_file, where an event's first argument is its
// distance from the event before, and pass them to the reader or on through the import. Reader
// tests compare events or the byte an error points at. Import tests look up rows and cells of the
// song's first pattern by host tick. With 96 file ticks and 4 host ticks a beat, one host tick is
// 24 file ticks, and a delay counts 128ths of a host tick. The pitch bend tests add bend targets
// to the shared options.
Outcome<MidiFile> read(const std::vector<uint8_t>& bytes) {
  return read_midi_file(bytes, "song.mid");
}

// No bend targets are set here, so pitch bends have nothing to move unless a test adds them.
MidiImportOptions options_for(uint32_t ticks_per_beat, int32_t tracks) {
  MidiImportOptions options;
  options.ticks_per_beat = ticks_per_beat;
  options.track_count = tracks;
  options.cc_map = default_cc_map(real_layout());
  return options;
}

Outcome<Song> convert(const std::vector<uint8_t>& bytes, uint32_t ticks_per_beat = 4,
                      int32_t tracks = 4) {
  return parse_midi_song(bytes, "song.mid", real_layout(), options_for(ticks_per_beat, tracks));
}

// The cell of a track in the row at a tick, or null.
const TrackCell* cell_at(const Song& song, uint64_t tick, int32_t track) {
  // Null stands both for a missing row and for a row without a cell of this track, so a test that
  // reads the cell checks it first. The pointer leads into the song and ends with it.
  for (const SongRow& row : song.patterns[0].rows) {
    if (row.tick != tick) continue;
    for (const TrackCell& c : row.cells) {
      if (c.track == track) return &c;
    }
  }
  return nullptr;
}

// A row exists where something happens, so null means that nothing was placed at that tick.
const SongRow* row_at(const Song& song, uint64_t tick) {
  for (const SongRow& row : song.patterns[0].rows) {
    if (row.tick == tick) return &row;
  }
  return nullptr;
}

TEST(MidiReader, MergesTracksAndFollowsRunningStatus) {
  SmfTrack conductor;
  // This track runs to 960 while the notes end at 480. The file's end time must be the later of
  // the two.
  conductor.tempo(0, 600000).end(960);
  SmfTrack notes;
  // The distances add up to times 0, 0, 240, 240, 480 and 480. The low half of a status byte
  // counts channels from 0, so 0xB2 is read as channel 2.
  notes.event(0, {0x90, 60, 100})
      .event(0, {64, 90})           // running status: another note-on
      .event(240, {0xB2, 74, 100})  // controller on channel 3
      .event(0, {0xC0, 5})          // program change: one data byte, not kept
      .event(240, {0x90, 60, 0})    // note-on with velocity 0 ends the note
      .event(0, {0x80, 64, 0})
      .end();
  auto file = read(smf_file(1, 96, {conductor, notes}));
  ASSERT_TRUE(file) << file.error().text();
  const auto& e = file.value().events;
  // One tempo, two note-ons, one controller and two note ends. The program change and the
  // end-of-track events are not counted.
  ASSERT_EQ(e.size(), 6u);
  // The tempo and the first note share time 0, and the merge puts the event of the earlier track
  // first.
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

// One broken file with the byte its error must name. For instance, in StatusInsideEvent the track
// data starts at 22 with the distance, the status is at 23, the key at 24, and the second 0x90 at
// 25 is the byte reported. An event that is whole but not acceptable, such as ZeroTempo, is placed
// at its status byte instead, 23.
struct MalformedMidi {
  const char* name;
  std::vector<uint8_t> bytes;
  uint64_t offset;
  const char* message;
};

void PrintTo(const MalformedMidi& m, std::ostream* os) { *os << m.name; }

std::vector<uint8_t> one_track(const SmfTrack& t) { return smf_file(0, 96, {t}); }

// The result is a 14-byte header without a track. That is enough for faults in the format at byte
// 8, the track count at 10 or the division at 12, which are expected before any track is missed.
std::vector<uint8_t> with_header(std::initializer_list<uint8_t> header) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.insert(out.end(), header);
  return out;
}

std::vector<uint8_t> truncated_chunk() {
  std::vector<uint8_t> out = one_track(SmfTrack().end());
  // Bytes 18 to 21 hold the chunk length with the highest byte first, so changing the last one
  // alone makes the length 50.
  out[21] = 50;  // the track chunk claims 50 bytes, the file holds 4
  return out;
}

class MalformedMidiFile : public testing::TestWithParam<MalformedMidi> {};

TEST_P(MalformedMidiFile, IsReportedAtItsByte) {
  auto file = read(GetParam().bytes);
  ASSERT_FALSE(file);
  const Diagnostic& d = file.error();
  // The offset is optional, so it is proved present before it is read.
  ASSERT_TRUE(d.byte_offset.has_value()) << d.text();
  EXPECT_EQ(*d.byte_offset, GetParam().offset) << d.text();
  EXPECT_NE(d.message.find(GetParam().message), std::string::npos) << d.text();
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // of the prefix.
  EXPECT_EQ(d.text().rfind("song.mid: byte ", 0), 0u) << d.text();
}

// Track data starts at byte 22: 14 header bytes and 8 of chunk header.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMidiFile,
    testing::Values(
        MalformedMidi{"Empty", {}, 0, "ends inside the header chunk"},
        MalformedMidi{
            "NotMidi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, 0, "not a MIDI file"},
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
        MalformedMidi{"ShortTempo", one_track(SmfTrack().event(0, {0xFF, 0x51, 2, 1, 2}).end()), 23,
                      "tempo event must hold 3 bytes"},
        MalformedMidi{"ZeroTempo", one_track(SmfTrack().tempo(0, 0).end()), 23, "tempo of 0"},
        MalformedMidi{"MetaPastTheTrack", one_track(SmfTrack().event(0, {0xFF, 0x01, 40, 'a'})), 26,
                      "ends inside a meta event"},
        MalformedMidi{"NoEndOfTrack", one_track(SmfTrack().event(0, {0x90, 60, 100})), 26,
                      "without an end-of-track event"},
        MalformedMidi{"RealTimeMessage", one_track(SmfTrack().event(0, {0xF8}).end()), 23,
                      "does not belong"}),
    [](const testing::TestParamInfo<MalformedMidi>& case_info) {
      // The name completes the test's name, so it must be unique and free of blanks and
      // punctuation.
      return std::string(case_info.param.name);
    });

TEST(MidiReader, HeaderAnnouncingMoreTracksThanTheFileHoldsIsRefused) {
  std::vector<uint8_t> bytes = smf_file(1, 96, {SmfTrack().end()});
  // The track count sits in bytes 10 and 11 with the high byte first, so this announces two
  // tracks.
  bytes[11] = 2;
  auto file = read(bytes);
  ASSERT_FALSE(file);
  // The error is placed at the end of the file, where the second track would have to begin.
  EXPECT_EQ(*file.error().byte_offset, bytes.size());
  EXPECT_NE(file.error().message.find("announces 2 tracks, the file holds 1"), std::string::npos);
}

TEST(MidiImport, HugeDeltaTimesAreRefusedBeforeAnythingIsBuilt) {
  SmfTrack t;
  // 0x0FFFFFFF is the largest distance four bytes can hold. A hundred of them add up to about 26.8
  // billion file ticks, more than 32 bits can count, and with 1 file tick and 16 host ticks a beat
  // the song would be sixteen times as long again.
  for (int i = 0; i < 100; ++i) t.event(0x0FFFFFFF, {0x90, 60, 100});
  auto song = convert(smf_file(0, 1, {t.end()}), 16);
  ASSERT_FALSE(song);
  EXPECT_NE(song.error().message.find("longer than"), std::string::npos);
}

TEST(MidiImport, NotesBecomeRowsWithTheirPlaceInTheTickAsDelay) {
  // 96 file ticks a beat, 4 host ticks a beat: 24 file ticks a host tick.
  SmfTrack t;
  // 36 / 24 is tick 1 with 12 file ticks left over, and 12 x 128 / 24 gives the delay of 64.
  t.event(36, {0x90, 69, 127})   // tick 1, half way: delay 64
      .event(60, {0x80, 69, 0})  // 96: tick 4 exactly
      .event(2, {0x90, 60, 1})   // 98: tick 4 on another track, delay 10
      .end(94);                  // 192: eight ticks
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const Song& s = song.value();
  EXPECT_EQ(s.tick_count, 8u);
  EXPECT_EQ(s.tick_length, TickLength::from_tempo(120, 4));  // no tempo event: 120
  const TrackCell* a4 = cell_at(s, 1, 0);
  ASSERT_NE(a4, nullptr);
  // Key 69 is 5 x 12 + 9. The octave goes into the high half and the semitone, counted from 1,
  // into the low half: 0x5A.
  EXPECT_EQ(a4->note, 0x5A);
  // Full MIDI velocity, 127, becomes the machine's 128, while velocity 1 further down stays 1.
  EXPECT_EQ(a4->velocity, 128);
  EXPECT_EQ(a4->delay, 64);
  const TrackCell* end = cell_at(s, 4, 0);
  ASSERT_NE(end, nullptr);
  // A note end has 255 as its note, and 255 in the velocity stands for no value.
  EXPECT_EQ(end->note, 255);
  EXPECT_EQ(end->velocity, 255);
  EXPECT_EQ(end->delay, 0);
  // Track 0 was released just now; the new note goes to the track free for longest.
  const TrackCell* c4 = cell_at(s, 4, 1);
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(c4->note, 0x51);
  EXPECT_EQ(c4->velocity, 1);
  // The fraction is cut off, not rounded up, so a delay cannot reach 128, which would already be
  // the next tick.
  EXPECT_EQ(c4->delay, 10);  // 2/24 of a tick is 10.67/128
}

TEST(MidiImport, AChordBeyondTheTrackCountStealsTheOldestNote) {
  SmfTrack t;
  // The keys come at file ticks 0, 1 and 2, all within the first host tick, and two tracks have to
  // hold three notes.
  t.event(0, {0x90, 60, 100}).event(1, {0x90, 64, 100}).event(1, {0x90, 67, 100}).end(96);
  auto song = convert(smf_file(0, 96, {t}), 4, 2);
  ASSERT_TRUE(song) << song.error().text();
  // All three land in tick 0; the third takes track 0 from the first, whose row is
  // taken, so it sounds from the next tick.
  EXPECT_EQ(cell_at(song.value(), 0, 0)->note, 0x51);
  EXPECT_EQ(cell_at(song.value(), 0, 1)->note, 0x55);
  // The stolen track can hold one cell a tick, so the third note is looked for one tick later.
  const TrackCell* g4 = cell_at(song.value(), 1, 0);
  ASSERT_NE(g4, nullptr);
  EXPECT_EQ(g4->note, 0x58);
  // A note pushed to the next tick loses its old place and starts right at the tick.
  EXPECT_EQ(g4->delay, 0);
}

TEST(MidiImport, AnEventFindingItsRowTakenMovesOnAndANoteReplacesANoteEnd) {
  SmfTrack t;
  t.event(0, {0x90, 60, 100})      // tick 0
      .event(6, {0x80, 60, 0})     // also tick 0: the row is taken, so the end moves to tick 1
      .event(24, {0x90, 62, 100})  // 30: tick 1, delay 32, in the row of the moved end
      .end(66);
  auto song = convert(smf_file(0, 96, {t}), 4, 1);
  ASSERT_TRUE(song) << song.error().text();
  const TrackCell* d4 = cell_at(song.value(), 1, 0);
  // The note on at 30 is tick 1 with 6 file ticks over, and 6 x 128 / 24 gives the delay of 32.
  ASSERT_NE(d4, nullptr);
  EXPECT_EQ(d4->note, 0x53);
  EXPECT_EQ(d4->delay, 32);
  // A single cell shows that the note took the place of the moved end and was not added beside it.
  EXPECT_EQ(row_at(song.value(), 1)->cells.size(), 1u);
}

TEST(MidiImport, ControllersMoveTheirParametersAndTheLastInATickWins) {
  SmfTrack t;
  // The events fall on file ticks 0, 1, 24 and 24: the first two share host tick 0, the others
  // share tick 1.
  t.event(0, {0xB0, 74, 0})
      .event(1, {0xB0, 74, 127})  // the same tick: this one counts
      .event(23, {0xB5, 74, 64})  // tick 1, channel 6: controllers are not per channel
      .event(0, {0xB0, 7, 100})   // volume is not in the map: it sets the output gain
      .end(24);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const SongRow* first = row_at(song.value(), 0);
  ASSERT_NE(first, nullptr);
  // Two controller events in one tick leave one change, so the parameter is not set twice in a
  // row.
  ASSERT_EQ(first->changes.size(), 1u);
  EXPECT_FALSE(first->gain.has_value());
  EXPECT_EQ(first->changes[0].param, global("Filter1Cut"));
  // Controller value 127 reaches the top of the parameter's mapped range exactly.
  EXPECT_EQ(first->changes[0].value, 32767);
  const SongRow* second = row_at(song.value(), 1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->changes.size(), 1u);
  EXPECT_EQ(second->changes[0].value, 16513);  // 64 x 32767 / 127 = 16512.50 rounded
  // The volume event of the same tick sets the gain of the row and adds nothing to its changes.
  EXPECT_TRUE(second->gain.has_value());
}

TEST(MidiImport, TempoChangesTakeEffectAtTheFirstTickAtOrAfterThem) {
  SmfTrack t;
  // The tempos stand at file ticks 0, 96 and 100. 96 / 24 is exactly tick 4, while 100 / 24 is
  // 4.17 and has to wait for tick 5.
  t.tempo(0, 400000).tempo(96, 300000).tempo(4, 250000).end(92);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const Song& s = song.value();
  // A tempo at time 0 becomes the song's starting tick length.
  EXPECT_EQ(s.tick_length, TickLength::from_midi_tempo(400000, 4));
  ASSERT_NE(row_at(s, 4), nullptr);
  EXPECT_EQ(row_at(s, 4)->tick_length, TickLength::from_midi_tempo(300000, 4));
  ASSERT_NE(row_at(s, 5), nullptr);  // 100 file ticks: between host ticks 4 and 5
  EXPECT_EQ(row_at(s, 5)->tick_length, TickLength::from_midi_tempo(250000, 4));
}

TEST(MidiImport, KeysAboveB8SoundOctavesLowerWithAWarning) {
  SmfTrack t;
  // 127 is above the highest playable key, 119. One octave down gives 115, which is 9 x 12 + 7 and
  // so 0x98, while 119 itself stays as 0x9C.
  t.event(0, {0x90, 127, 100}).event(0, {0x90, 119, 100}).end(96);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  EXPECT_EQ(cell_at(song.value(), 0, 0)->note, 0x98);  // key 115, G-8
  EXPECT_EQ(cell_at(song.value(), 0, 1)->note, 0x9C);  // key 119, B-8, unchanged
  // One warning sums up the keys that were moved, and key 119 is not counted.
  ASSERT_EQ(song.value().warnings.size(), 1u);
  EXPECT_NE(song.value().warnings[0].find("1 notes above B-8"), std::string::npos);
}

TEST(MidiImport, VolumeAndExpressionSetTheOutputGainOnTheSquareLaw) {
  SmfTrack t;
  t.event(24, {0xB0, 7, 64})      // tick 1: (64/127)^2
      .event(24, {0xB3, 11, 32})  // tick 2, another channel: times (32/127)^2
      .event(1, {0xB0, 11, 127})  // the same tick: this one counts
      .event(23, {0xB0, 7, 0})    // tick 3: silence
      .end(24);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  const double half = 64.0 / 127.0;
  // At tick 2 expression 32 is followed by 127 within the same tick. The later one counts and
  // multiplies by 1, so the gain stays at (64/127)^2. Volume and expression act across channels,
  // as the two expression events come on different ones.
  const std::pair<uint64_t, double> expected[] = {{1, half * half}, {2, half * half}, {3, 0.0}};
  for (const auto& [tick, gain] : expected) {
    const SongRow* row = row_at(song.value(), tick);
    ASSERT_NE(row, nullptr) << tick;
    ASSERT_TRUE(row->gain.has_value()) << tick;
    EXPECT_NEAR(*row->gain, gain, 1e-7) << tick;
    // These controllers set the gain and must not move a machine parameter as well.
    EXPECT_TRUE(row->changes.empty()) << tick;
  }
  // The square law doubles the decibels: 40 x log10(64/127) is -11.905.
  EXPECT_NEAR(20 * std::log10(controller_gain(64, 127)), -11.905, 0.001);
}

TEST(MidiImport, ChannelTenIsLeftOutByDefaultAndSaidSo) {
  SmfTrack t;
  // The channel half of 0x99 is 9, counted from 0, which musicians call channel 10.
  t.event(0, {0x99, 36, 100})  // drums
      .event(0, {0x90, 60, 100})
      .event(6, {0xB9, 74, 0})  // a drum channel controller is left out too
      .event(18, {0x89, 36, 0})
      .event(0, {0x91, 64, 100})  // channel 2
      .end(24);
  const std::vector<uint8_t> bytes = smf_file(0, 96, {t});
  auto song = convert(bytes);
  ASSERT_TRUE(song) << song.error().text();
  // The drum note comes first in the file but takes no track, so the note of channel 1 still lands
  // on track 0.
  EXPECT_EQ(cell_at(song.value(), 0, 0)->note, 0x51);
  EXPECT_EQ(cell_at(song.value(), 0, 1), nullptr);
  EXPECT_TRUE(row_at(song.value(), 0)->changes.empty());
  // Leaving out the drums is the default and no fault, so it is told as a remark and not as a
  // warning.
  ASSERT_EQ(song.value().remarks.size(), 1u);
  EXPECT_NE(song.value().remarks[0].find("MIDI channel 10 (drums) left out, 1 notes"),
            std::string::npos);

  MidiImportOptions only_drums = options_for(4, 4);
  // Choosing channels by hand replaces the default, so channel 10 can be the only one played.
  only_drums.channels = parse_midi_channels("10", "--channels").value();
  auto drums = parse_midi_song(bytes, "song.mid", real_layout(), only_drums);
  ASSERT_TRUE(drums) << drums.error().text();
  EXPECT_EQ(cell_at(drums.value(), 0, 0)->note, 0x31);  // key 36, C-2
  EXPECT_EQ(cell_at(drums.value(), 1, 1), nullptr);     // channel 2's note is left out
  ASSERT_EQ(drums.value().remarks.size(), 1u);
  // The two notes left out are those of channels 1 and 2.
  EXPECT_NE(drums.value().remarks[0].find("2 notes of MIDI channels not selected"),
            std::string::npos);
}

TEST(MidiImport, ChannelListsReadAsMusiciansNumberThem) {
  // Channel 1 is bit 0. So 1,2,5-8 gives 0x01 + 0x02 + 0xF0 = 0xF3, and 3-3,9-10 gives 0x04 +
  // 0x300 = 0x304. A range may start and end on the same channel.
  const std::pair<const char*, unsigned> good[] = {
      {"1", 0x0001}, {"1,2,5-8", 0x00F3}, {"16", 0x8000}, {"all", 0xFFFF}, {"3-3,9-10", 0x0304}};
  for (const auto& [text, bits] : good) {
    auto channels = parse_midi_channels(text, "--channels");
    ASSERT_TRUE(channels) << text;
    EXPECT_EQ(channels.value().to_ulong(), bits) << text;
  }
  // Refused are an empty list or item, numbers outside 1 to 16, a range that runs backwards or
  // lacks an end, blanks, and capital letters in the word for all channels.
  for (const char* bad : {"", "0", "17", "3-1", "1,,2", "a", "1-", "-3", "1 2", "ALL"}) {
    auto channels = parse_midi_channels(bad, "--channels");
    ASSERT_FALSE(channels) << bad;
    // The message quotes the whole argument, not just the item that failed.
    EXPECT_EQ(channels.error().text(),
              std::string("--channels: expected MIDI channels 1..16 such as "
                          "1,2,5-8, or 'all', found '") +
                  bad + "'");
  }
}

class MidiPitchBend : public testing::Test {
 protected:
  // The scales come from the real machine. A fatal assertion in SetUp keeps a test from running
  // with a null scale.
  void SetUp() override {
    osc1_ = real_pitch_scale("Osc1Pitch");
    osc2_ = real_pitch_scale("Osc2Pitch");
    ASSERT_NE(osc1_, nullptr);
    ASSERT_NE(osc2_, nullptr);
  }
  // The bases are the pitch values the patch sets. A bend is laid on top of them, so a centred
  // bend must give exactly the base again.
  MidiImportOptions options(int32_t osc1_base, int32_t osc2_base) const {
    MidiImportOptions o = options_for(4, 4);
    o.bend_targets = {{global("Osc1Pitch"), osc1_, osc1_base},
                      {global("Osc2Pitch"), osc2_, osc2_base}};
    return o;
  }
  // Answers -1 when the tick has no row or the row leaves this parameter alone. The raw pitch
  // values used here are not negative, so the two cannot be confused.
  int32_t change(const Song& song, uint64_t tick, const char* name) const {
    const SongRow* row = row_at(song, tick);
    if (row == nullptr) return -1;
    for (const ParameterChange& c : row->changes) {
      if (c.param == global(name)) return c.value;
    }
    return -1;
  }
  std::shared_ptr<const PitchScale> osc1_, osc2_;
};

TEST_F(MidiPitchBend, MovesBothOscillatorPitchesOnTopOfThePatch) {
  SmfTrack t;
  // A bend sends its low seven bits first. 0x7F, 0x7F is 16383, the top; 0x00, 0x40 is 0x40 x 128
  // = 8192, the centre; 0x00, 0x60 is 12288, which is 4096 steps above the centre.
  t.event(24, {0xE0, 0x7F, 0x7F})     // tick 1: full bend up
      .event(24, {0xE5, 0x00, 0x40})  // tick 2, another channel: centre
      .event(24, {0xE0, 0x00, 0x00})  // tick 3: full bend down
      .event(24, {0xE0, 0x00, 0x60})  // tick 4: half way up
      .end(24);
  const int32_t osc2_base = 24576;  // the patch tunes oscillator 2 a tritone up
  MidiImportOptions o = options(16384, osc2_base);
  auto song = parse_midi_song(smf_file(0, 96, {t}), "song.mid", real_layout(), o);
  ASSERT_TRUE(song) << song.error().text();
  struct Expected {
    uint64_t tick;
    double semitones;
  };
  // The lower side has 8192 steps and the upper 8191, and both ends must reach the full two
  // semitones. Half way up therefore comes out slightly above one semitone, 8192 / 8191.
  for (const Expected& e : {Expected{1, 2.0}, Expected{2, 0.0}, Expected{3, -2.0},
                            Expected{4, 2.0 * 4096 / 8191}}) {  // the upper side counts 8191 steps
    SCOPED_TRACE(e.tick);
    // The expected value comes from the scale's own bend, so this checks the wiring of the import,
    // and the tolerance check further down confirms the size of the bend on its own.
    EXPECT_EQ(change(song.value(), e.tick, "Osc1Pitch"), osc1_->bend(16384, e.semitones).raw);
    EXPECT_EQ(change(song.value(), e.tick, "Osc2Pitch"), osc2_->bend(osc2_base, e.semitones).raw);
  }
  EXPECT_EQ(change(song.value(), 2, "Osc1Pitch"), 16384);  // the centre gives the patch back
  EXPECT_EQ(change(song.value(), 2, "Osc2Pitch"), osc2_base);
  EXPECT_NEAR(osc1_->semitones(change(song.value(), 1, "Osc1Pitch")), 2.0, 0.001);
  EXPECT_TRUE(song.value().warnings.empty());

  // With a range of 12, oscillator 1 starts from the middle and just reaches its upper end.
  // Oscillator 2 starts at +6 and goes over twice: at tick 1 by six semitones and at tick 4 by a
  // hair, since half way up is slightly more than 6.
  o.bend_range = 12;
  auto wide = parse_midi_song(smf_file(0, 96, {t}), "song.mid", real_layout(), o);
  ASSERT_TRUE(wide) << wide.error().text();
  EXPECT_EQ(change(wide.value(), 1, "Osc1Pitch"), 32768);
  EXPECT_EQ(change(wide.value(), 1, "Osc2Pitch"), 32768);  // +6 +12 is past the end
  // Bends beyond the range are held at the end of the scale and counted in one shared warning.
  ASSERT_EQ(wide.value().warnings.size(), 1u);
  EXPECT_NE(wide.value().warnings[0].find("2 pitch bends go beyond the machine's pitch range"),
            std::string::npos);
}

TEST_F(MidiPitchBend, AControllerMovingAPitchKeepsTheBendOnTopOfIt) {
  SmfTrack t;
  // The bend comes at tick 0 and is not repeated. At tick 1 controller 20 moves the pitch while
  // the bend is still held.
  t.event(0, {0xE0, 0x7F, 0x7F}).event(24, {0xB0, 20, 127}).end(24);
  MidiImportOptions o = options(16384, 16384);
  // Controller 20 is mapped onto the pitch for this test: value 127 gives the upper end, 24576.
  o.cc_map[20] = CcMapping{global("Osc1Pitch"), 16384, 24576};
  auto song = parse_midi_song(smf_file(0, 96, {t}), "song.mid", real_layout(), o);
  ASSERT_TRUE(song) << song.error().text();
  // The controller's value replaces the patch's as the base, and the held bend is added to it
  // again.
  EXPECT_EQ(change(song.value(), 1, "Osc1Pitch"), osc1_->bend(24576, 2.0).raw);
  // Oscillator 2 has neither a new base nor a new bend at tick 1, so no change is written for it.
  EXPECT_EQ(change(song.value(), 1, "Osc2Pitch"), -1);
}

TEST(MidiImport, BendsWithoutPitchParametersAreLeftOutWithAWarning) {
  SmfTrack t;
  // The note on the same tick makes sure row 0 exists, so its list of changes can be looked at.
  t.event(0, {0xE0, 0x7F, 0x7F}).event(0, {0x90, 60, 100}).end(24);
  auto song = convert(smf_file(0, 96, {t}));
  ASSERT_TRUE(song) << song.error().text();
  // Without targets the bend changes no parameter, and the warning tells the user how many were
  // dropped.
  EXPECT_TRUE(row_at(song.value(), 0)->changes.empty());
  ASSERT_EQ(song.value().warnings.size(), 1u);
  EXPECT_NE(song.value().warnings[0].find("1 pitch bends are not played"), std::string::npos);
}

}  // namespace
