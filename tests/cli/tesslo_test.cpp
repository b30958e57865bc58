// tesslo end to end: songs render to the right samples, bad inputs fail cleanly.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <signal.h>
#include <unistd.h>

#include "../host/smf_builder.h"
#include "../host/tone_measure.h"
#include "host/machine_library.h"
#include "playback/dc_blocker.h"
#include "tesslo_helpers.h"

namespace {

namespace fs = std::filesystem;

const std::string kMachine = "--machine=" ZU_TESSLO_LIBRARY;

// 120 beats per minute at 4 ticks a beat and 44100 Hz: a tick is 5512.5 samples, tick k
// starts at floor(k x 5512.5).
std::string song(int tracks, const std::string& rows, const std::string& extra = "") {
  // The extra lines go in front of the pattern, where the tests put their "set" lines. Each row
  // must bring its own line end, or "end" would run into the last one. For one track and the row
  // "A-4\n" the song is a single tick long.
  return "tempo 120\nticks-per-beat 4\ntracks " + std::to_string(tracks) + "\n" + extra +
         "pattern a\n" + rows + "end\nsequence a\n";
}

// The row needs as many cells as the song has tracks, so songs of several tracks pass their own,
// such as "--- | ---" for two.
std::string empty_rows(int n, const std::string& row = "---") {
  std::string out;
  for (int i = 0; i < n; ++i) out += row + "\n";
  return out;
}

// Renders a text song and returns its samples. The 32-bit float format lets tests compare samples
// exactly, without rounding to 16 bits, and the zero tail makes the length follow from the ticks
// alone: 8 ticks give 44100 samples.
Audio render_song(const std::string& name, const std::string& text,
                  std::vector<std::string> extra = {}) {
  const fs::path dir = fresh_directory(name);
  write_text(dir / "song.txt", text);
  std::vector<std::string> args = {"render", "song.txt", "-o", "out.wav", "--bits",
                                   "32f",    "--tail",   "0",  kMachine};
  args.insert(args.end(), extra.begin(), extra.end());
  const TessloRun run = run_tesslo(args, dir);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
  // functions returning void. A failed run is recorded here and the caller goes on with whatever
  // was read.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return read_audio(dir / "out.wav");
}

TEST(TessloRender, WritesAWavWhoseHeaderAndLengthMatchTheSong) {
  const fs::path dir = fresh_directory("header");
  write_text(dir / "song.txt", song(1, "A-4\n" + empty_rows(7)));
  const TessloRun run =
      run_tesslo({"render", "song.txt", "-o", "out.wav", "--tail", "0", kMachine}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Audio audio = read_audio(dir / "out.wav");
  EXPECT_EQ(audio.info.samplerate, 44100);
  EXPECT_EQ(audio.info.channels, 1);
  // No --bits is given, so this also pins 16-bit PCM as the default sample format.
  EXPECT_EQ(audio.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(audio.info.frames, 44100);  // eight ticks of 5512.5 samples
  EXPECT_NE(run.out.find("1.000 s (44100 samples at 44100 Hz, 16-bit)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("no clipped samples"), std::string::npos) << run.out;
  EXPECT_EQ(files_in(dir).size(), 2u);  // the song and the output, no temporary left
}

TEST(TessloRender, NoteSoundsAtItsPitch) {
  // Sustain=127 holds the note at a steady level, so that the power measured from 0.25 s on does
  // not depend on a decay.
  const Audio audio = render_song("pitch", song(1, "A-4 | Sustain=127\n" + empty_rows(7)));
  ASSERT_EQ(audio.samples.size(), 44100u);
  // Scan around 440 Hz over the sustained part (0.25 s to 1 s); the resolution of the
  // scan is 0.1 Hz, and the peak must fall within 0.5 Hz of the note's 439.995 Hz.
  double best = 0.0, best_power = 0.0;
  for (double f = 400.0; f <= 480.0; f += 0.1) {
    const double p = power_at(audio.samples, 11025, 44100, f, 44100.0);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  EXPECT_NEAR(best, 439.995, 0.5);
  // The fundamental, not an octave: more power than at half or double the frequency.
  EXPECT_GT(best_power, power_at(audio.samples, 11025, 44100, 220.0, 44100.0));
  EXPECT_GT(best_power, power_at(audio.samples, 11025, 44100, 880.0, 44100.0));
}

TEST(TessloRender, ParameterChangeLandsOnItsTick) {
  // The note sounds from tick 0 with oscillator 1 mixed out; tick 4 mixes it in.
  const Audio audio = render_song("change", song(1, "A-4 | Osc1Mix=0\n" + empty_rows(3) +
                                                        "--- | Osc1Mix=32767\n" + empty_rows(3)));
  ASSERT_EQ(audio.samples.size(), 44100u);
  // Four ticks of 5512.5 samples are 22050 exactly, so the boundary needs no rounding.
  const size_t tick4 = 22050;
  float before = 0.0f, after = 0.0f;
  for (size_t i = 0; i < tick4; ++i) before = std::max(before, std::fabs(audio.samples[i]));
  // Only 64 samples, about 1.5 ms, are searched after the change. A mix that came in late, or that
  // faded in slowly, would still be below the threshold there.
  for (size_t i = tick4; i < tick4 + 64; ++i) after = std::max(after, std::fabs(audio.samples[i]));
  EXPECT_LT(before, 1e-4f);  // below -80 dBFS: silence, up to the filter's guard values
  EXPECT_GT(after, 1e-2f);
}

// Gives the index of the first sample that is not exactly zero, or the number of samples when all
// are zero. A silent render therefore fails the upper bound its caller sets on the onset.
size_t first_sound(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) return i;
  }
  return samples.size();
}

TEST(TessloRender, DelayedNoteStartsAtItsSample) {
  // Tick 1 starts at 5512 and lasts 5513 samples; delay 64 waits 64 x 5513 / 128 = 2756.
  // The voice's own latency (the oscillator's step kernel reaches ahead of each step) is
  // the same for both notes, so the onsets differ by the delay exactly.
  const Audio plain = render_song("no_delay", song(1, "---\nA-4\n" + empty_rows(6)));
  const Audio delayed = render_song("delay", song(1, "---\nA-4 d64\n" + empty_rows(6)));
  const size_t start = first_sound(plain.samples);
  EXPECT_GE(start, 5512u);
  // The 16 samples allow for the voice's latency. Together with the lower bound this ties the note
  // to tick 1, so that the delay measured next starts from the right place.
  EXPECT_LE(start, 5512u + 16);
  EXPECT_EQ(first_sound(delayed.samples), start + 2756);
}

TEST(TessloRender, MidiFilePlaysTheSameAsTheEquivalentTextSong) {
  const fs::path dir = fresh_directory("midi");
  // Four rows make four ticks. The second track starts half a tick in, at d64 of 128, and is
  // released a quarter of a tick into the last row, at d32.
  write_text(dir / "song.txt", song(2,
                                    "C-4 v100 | E-4 v100 d64\n---      | ---\n"
                                    "off      | ---\n---      | off d32\n"));
  // 96 file ticks a beat and 4 host ticks a beat: 24 file ticks a host tick. Velocity 99
  // becomes 100 on the 1..128 scale.
  SmfTrack t;
  // The first argument of event counts from the event before, not from the start: 0, 12, 36 and 30
  // place the events at file ticks 0, 12, 48 and 78. The last is 3 x 24 + 6, and 6 / 24 of 128 is
  // the delay 32.
  t.event(0, {0x90, 60, 99})
      .event(12, {0x90, 64, 99})  // half a tick: delay 64
      .event(36, {0x80, 60, 0})   // tick 2
      .event(30, {0x80, 64, 0})   // 78: tick 3 and a quarter, delay 32
      .end(18);                   // 96: four ticks
  const std::vector<uint8_t> midi = smf_file(0, 96, {t});
  write_text(dir / "song.mid", std::string(midi.begin(), midi.end()));
  const std::vector<std::string> common = {"--bits", "32f", "--tail", "2", kMachine};
  std::vector<std::string> text_args = {"render", "song.txt", "-o", "text.wav"};
  // The tick grid and the track count are given because the MIDI file has to end up on the same 4
  // ticks a beat and 2 tracks that the text song states in its own lines.
  std::vector<std::string> midi_args = {"render",           "song.mid", "-o",       "midi.wav",
                                        "--ticks-per-beat", "4",        "--tracks", "2"};
  text_args.insert(text_args.end(), common.begin(), common.end());
  midi_args.insert(midi_args.end(), common.begin(), common.end());
  const TessloRun text_run = run_tesslo(text_args, dir);
  const TessloRun midi_run = run_tesslo(midi_args, dir);
  ASSERT_EQ(text_run.exit_code, 0) << text_run.err;
  ASSERT_EQ(midi_run.exit_code, 0) << midi_run.err;
  const std::string text_bytes = read_text(dir / "text.wav");
  // Four ticks are 22050 samples of 4 bytes. The bound keeps two files that are equal but empty
  // from passing the comparison below.
  EXPECT_GT(text_bytes.size(), 22050u * 4);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
  EXPECT_TRUE(text_bytes == read_text(dir / "midi.wav"));
}

TEST(TessloRender, SameInputGivesTheSameBytesAndFlacHoldsTheSameSamples) {
  const fs::path dir = fresh_directory("repeat");
  // No song is named, so the program plays its built-in demo. The file format follows from the
  // extension of the output.
  for (const char* out : {"a.wav", "b.wav", "c.flac"}) {
    const TessloRun run = run_tesslo({"render", "-o", out, "-q", kMachine}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.empty());  // -q: no summary
  }
  EXPECT_TRUE(read_text(dir / "a.wav") == read_text(dir / "b.wav"));
  const Audio wav = read_audio(dir / "a.wav");
  const Audio flac = read_audio(dir / "c.flac");
  EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // FLAC is lossless and both files hold 16-bit samples, so the decoded values must be equal and
  // not just close.
  EXPECT_TRUE(wav.samples == flac.samples);
}

TEST(TessloRender, DemoSongLastsHalfAMinuteWithoutClipping) {
  const fs::path dir = fresh_directory("demo");
  const TessloRun run = run_tesslo({"render", "-o", "demo.wav", "--bits", "32f", kMachine}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Audio audio = read_audio(dir / "demo.wav");
  const double seconds = static_cast<double>(audio.info.frames) / audio.info.samplerate;
  EXPECT_GE(seconds, 20.0);
  EXPECT_LE(seconds, 40.0);
  float peak = 0.0f;
  for (float x : audio.samples) peak = std::max(peak, std::fabs(x));
  EXPECT_LT(peak, 1.0f);
  // The lower bound catches a demo that stays below the clipping limit only because it is almost
  // silent.
  EXPECT_GT(peak, 0.1f);
}

TEST(TessloRender, FirstNoteSoundsLikeTheSameNoteLaterOnBecauseTheSongsValuesAreInForce) {
  // Values away from the defaults, in the song and on the command line: before the music
  // they must have settled, not glide in under the first note.
  const std::string rows = "A-3\n" + empty_rows(3) + "off\n" + empty_rows(3) + "A-3\n" +
                           empty_rows(3) + "off\n" + empty_rows(3);
  // The rows make 16 ticks, 88200 samples, with the same note at tick 0 and at tick 8. By the
  // second note any glide from the defaults is long over, so its level serves as the reference for
  // the first.
  const Audio audio = render_song(
      "swell", song(1, rows, "set Osc1Mix=20000 Filter1Cut=12000 Filter1Emph=14000 Sustain=90\n"),
      {"--set", "Osc1Shape=9000", "--set", "Osc1Width=3000"});
  ASSERT_EQ(audio.samples.size(), 88200u);
  const size_t second = 44100;  // tick 8
  // The window of 0.15 s ends well inside the held note, which lasts four ticks or 0.5 s, so
  // neither level includes a release.
  const size_t window = 6615;   // 150 ms
  const double first_level = rms(audio.samples, 0, window);
  const double second_level = rms(audio.samples, second, second + window);
  EXPECT_GT(first_level, 0.01);
  // A ratio in decibels: 0 means equal levels, and 0.5 dB either way is about 6 percent. Values
  // still gliding in under the first note would move it away from the second.
  EXPECT_NEAR(20 * std::log10(first_level / second_level), 0.0, 0.5);
}

TEST(TessloRender, ValuesInUnitsRenderSampleForSampleAsTheirRawValues) {
  // The raw values from the curves: the cutoff 30 Hz x (17000 / 30)^(raw / 32767), an
  // envelope time 0.1 ms x 100000^(1.08 raw / 127), a mix raw / 32768, a pitch -12 st at 0.
  const auto cutoff = [](double hz) {
    // Inverts the cutoff curve and rounds to the nearest raw value. For 800 Hz: ln(800 / 30) /
    // ln(17000 / 30) = 0.5179, times 32767 is 16970.3, so the text is "16970".
    return std::to_string(std::lround(32767.0 * std::log(hz / 30.0) / std::log(17000.0 / 30.0)));
  };
  // The envelope curve solved for raw: 40 ms is 400 times the 0.1 ms at its start, and ln(400) /
  // ln(100000) x 127 / 1.08 = 61.2, which rounds to 61.
  const std::string attack_40ms =
      std::to_string(std::lround(std::log(400.0) / std::log(100000.0) * 127.0 / 1.08));
  // Builds a song of two tracks whose third cell carries parameter changes: "first" applies at
  // tick 0, "later" at tick 4, and both notes end at tick 8. Twelve rows in all, so each render is
  // 12 x 5512.5 = 66150 samples long.
  const auto text = [](const std::string& set, const std::string& first, const std::string& later) {
    return song(2,
                "A-3 | E-4 | " + first + "\n" + empty_rows(3, "--- | ---") + "--- | --- | " +
                    later + "\n" + empty_rows(3, "--- | ---") + "off | off\n" +
                    empty_rows(3, "--- | ---"),
                "set " + set + "\n");
  };
  // Each place that accepts a value takes part: the song's "set" line, a change in a row, and
  // --set on the command line. The two renders must give matching values in each of them, or the
  // comparison would fail for that reason alone.
  const Audio raw = render_song(
      "units_raw",
      text("Osc1Mode=1 Osc1Mix=16384 Attack=" + attack_40ms + " Filter1Emph=16384",
           "Filter1Cut=" + cutoff(800.0), "Filter1Cut=" + cutoff(5000.0) + " Osc2Pitch=0"),
      {"--set", "Filter1Mode=1", "--set", "Osc2Mix=16384"});
  // The pairs have to round to the same raw value. A mix of -6.0206 dB is a factor of 0.5, and 0.5
  // x 32768 = 16384, the number in the raw song.
  const Audio in_units =
      render_song("units",
                  text("Osc1Mode=Pulse Osc1Mix=-6.0206dB Attack=40ms Filter1Emph=0.5",
                       "Filter1Cut=800Hz", "Filter1Cut=5000Hz Osc2Pitch=-12st"),
                  {"--set", "Filter1Mode=Bandpass", "--set", "Osc2Mix=-6.0206 dB"});
  const Audio plain = render_song("units_none", text("Osc1Mix=32767", "", ""));
  ASSERT_EQ(raw.samples.size(), 66150u);  // 12 ticks
  EXPECT_TRUE(in_units.samples == raw.samples);
  // A control: if the values were ignored, the two renders above would be equal as well.
  EXPECT_FALSE(plain.samples == raw.samples);  // the values change the sound
}

TEST(TessloRender, BlockOptionChangesNoByteOfTheOutput) {
  // Glides, a shape change and notes inside ticks, so that any dependence on the size of
  // the render calls would show.
  const std::string text =
      song(2,
           "A-3 | E-4 d30 | Filter1Cut=8000 Osc1Shape=20000\n" + empty_rows(2, "--- | ---") +
               "--- | --- | Filter1Cut=30000 Osc1Strength=12000\n" + empty_rows(3, "--- | ---") +
               "off | off d100\n" + empty_rows(3, "--- | ---"),
           "set Filter1Emph=20000\n");
  const fs::path dir = fresh_directory("blocks");
  write_text(dir / "song.txt", text);
  std::string reference;
  // The first size gives the reference for the others. They run from a single sample up to 65536,
  // which is longer than a whole tick of 5512 or 5513 samples, and 100 is no power of two.
  for (const char* block : {"256", "1", "16", "100", "4096", "65536"}) {
    const TessloRun run = run_tesslo(
        {"render", "song.txt", "-o", "out.wav", "--bits", "32f", "--block", block, kMachine}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string bytes = read_text(dir / "out.wav");
    // An empty reference marks the first pass. The size check there makes sure it holds real
    // audio, since the other sizes are judged only by being equal to it.
    if (reference.empty()) {
      reference = bytes;
      EXPECT_GT(reference.size(), 88200u * 4 / 2);
    } else {
      EXPECT_TRUE(bytes == reference) << "--block " << block;
    }
  }
}

TEST(TessloRender, PulseChordLosesItsDcAndRawKeepsTheMachinesOwnOutput) {
  const std::string text =
      song(4, "A-3 | C-4 | E-4 | A-2\n" + empty_rows(15, "--- | --- | --- | ---"),
           "set Osc1Mode=1 Sustain=100\n");
  const Audio filtered = render_song("dc", text);
  const Audio raw = render_song("dc_raw", text, {"--raw"});
  ASSERT_EQ(filtered.samples.size(), 88200u);
  ASSERT_EQ(raw.samples.size(), 88200u);
  // The held chord from 0.3 s, ten time constants of the high-pass after the notes start.
  const size_t from = 13230;
  EXPECT_GT(dc_to_ac(raw.samples, from, raw.samples.size()),
            0.5);  // the pulse tables keep their mean
  EXPECT_LT(dc_to_ac(filtered.samples, from, filtered.samples.size()), 0.01);
  // The default output is the raw one through the high-pass, sample for sample.
  std::vector<float> through = raw.samples;
  // The filter runs here on the raw samples in place, from a fresh state and in one call. Exact
  // equality in the next check therefore needs the program to filter from the first sample on and
  // to carry the state across its render calls.
  DcBlocker(44100).process(through.data(), through.size());
  EXPECT_TRUE(through == filtered.samples);
}

TEST(TessloRender, SummaryReportsThePeakAndClippingOfWhatIsWritten) {
  // A narrow pulse chord peaks higher once centred on its mean than the raw machine does.
  const std::string text =
      song(4, "A-3 | C-4 | E-4 | A-2\n" + empty_rows(7, "--- | --- | --- | ---"),
           "set Osc1Mode=1 Sustain=100\n");
  const fs::path dir = fresh_directory("summary_peak");
  write_text(dir / "song.txt", text);
  std::vector<double> peaks;
  // The order matters below: peaks[0] belongs to the filtered output and peaks[1] to the raw one.
  for (const bool raw : {false, true}) {
    std::vector<std::string> args = {"render", "song.txt", "-o",    "out.wav",
                                     "--bits", "32f",      kMachine};
    if (raw) args.push_back("--raw");
    const TessloRun run = run_tesslo(args, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Audio audio = read_audio(dir / "out.wav");
    float peak = 0.0f;
    size_t beyond = 0;
    for (float x : audio.samples) {
      peak = std::max(peak, std::fabs(x));
      // The comparison adds 1 or 0. A sample at exactly 1.0 is still within full scale and is not
      // counted.
      beyond += std::fabs(x) > 1.0f;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(peak (-?[0-9.]+) dBFS)"))) << run.out;
    // The summary's figure is checked against the samples read back from the file. A peak taken
    // before the high-pass would show up as a mismatch in the filtered run.
    EXPECT_NEAR(std::stod(m[1]), 20 * std::log10(peak), 0.006) << run.out;
    const std::string clipped =
        beyond == 0 ? "no clipped samples" : std::to_string(beyond) + " samples beyond full scale";
    EXPECT_NE(run.out.find(clipped), std::string::npos) << run.out;
    // The two sides must agree: the note about the DC offset appears with --raw and is absent
    // without it.
    EXPECT_EQ(run.out.find("the DC offset is kept") != std::string::npos, raw) << run.out;
    peaks.push_back(peak);
  }
  // If both peaks were equal, a summary that measured the wrong one of the two signals could not
  // be told apart from a right one.
  EXPECT_NE(peaks[0], peaks[1]);
}

// A MIDI file of one A-4 held for two seconds at 120 beats per minute (96 ticks a beat),
// after the given events at time 0.
std::vector<uint8_t> held_a4(std::initializer_list<std::array<uint8_t, 3>> first,
                             uint8_t channel = 0) {
  SmfTrack t;
  // The given events have delta 0 and come before the note in the track, so they are in force when
  // it starts. They bring their own status bytes, and the channel argument does not change them.
  for (const auto& e : first) t.event(0, {e[0], e[1], e[2]});
  // Channels count from 0 in the status byte: for 9 the note-on is 0x90 | 9 = 0x99, which users
  // call channel 10. The 384 file ticks to the note-off are 4 beats of 96, two seconds at 120
  // beats per minute.
  t.event(0, {static_cast<uint8_t>(0x90 | channel), 69, 100})
      .event(384, {static_cast<uint8_t>(0x80 | channel), 69, 0})
      .end(0);
  return smf_file(0, 96, {t});
}

// The MIDI counterpart of render_song, with Sustain=127 so that the note keeps its level for the
// whole two seconds. Callers that also check the summary pass run_out, which receives the
// program's exit code and output.
Audio render_midi(const std::string& name, const std::vector<uint8_t>& midi,
                  std::vector<std::string> extra = {}, TessloRun* run_out = nullptr) {
  const fs::path dir = fresh_directory(name);
  write_text(dir / "song.mid", std::string(midi.begin(), midi.end()));
  std::vector<std::string> args = {"render", "song.mid", "-o",     "out.wav", "--bits",     "32f",
                                   "--tail", "0",        kMachine, "--set",   "Sustain=127"};
  args.insert(args.end(), extra.begin(), extra.end());
  const TessloRun run = run_tesslo(args, dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  if (run_out != nullptr) *run_out = run;
  return read_audio(dir / "out.wav");
}

TEST(TessloMidi, FullPitchBendUpPlaysATwoSemitonesAbove) {
  // A-4 sounds at 439.995 Hz; two semitones up is 493.878 Hz.
  const Audio straight = render_midi("unbent", held_a4({}));
  const Audio bent = render_midi("bent", held_a4({{0xE0, 0x7F, 0x7F}}));
  // The bend bytes 7F 7F are 16383, the highest value, 8191 above the centre of 8192. Dividing by
  // 8192 would leave a bend range of 7 just short, at about 659.215 Hz, outside the tolerance. A
  // full bend must reach the range exactly.
  const Audio wide = render_midi("bent_wide", held_a4({{0xE0, 0x7F, 0x7F}}), {"--bend-range", "7"});
  // The measurements read up to sample 88200, so the length is asserted before them.
  for (const Audio* a : {&straight, &bent, &wide}) ASSERT_GE(a->samples.size(), 88200u);
  EXPECT_NEAR(strongest_frequency(straight.samples, 11025, 88200, 430, 450, 44100), 439.995, 0.02);
  EXPECT_NEAR(strongest_frequency(bent.samples, 11025, 88200, 480, 505, 44100), 493.878, 0.02);
  EXPECT_NEAR(strongest_frequency(wide.samples, 11025, 88200, 650, 670, 44100), 659.248, 0.02);
}

TEST(TessloMidi, VolumeAtHalfScaleLowersTheLevelByTwelveDecibels) {
  // No volume message is sent here. The levels below are relative to this render, so they also pin
  // the level without a message to that of full scale, 127.
  const Audio full = render_midi("full_volume", held_a4({}));
  const Audio half = render_midi("half_volume", held_a4({{0xB0, 7, 64}}));
  // Controller 7 is the channel volume and 11 the expression. Each at 64 contributes a factor of
  // (64 / 127)^2, so together they give twice -11.905 dB.
  const Audio quiet = render_midi("half_both", held_a4({{0xB0, 7, 64}, {0xB0, 11, 64}}));
  // (64 / 127)^2 is -11.905 dB, and expression multiplies.
  const double db = 20 * std::log10(rms(half.samples, 0, 88200) / rms(full.samples, 0, 88200));
  EXPECT_NEAR(db, -11.905, 0.01);
  const double both = 20 * std::log10(rms(quiet.samples, 0, 88200) / rms(full.samples, 0, 88200));
  EXPECT_NEAR(both, -23.81, 0.01);
}

TEST(TessloMidi, DrumChannelIsLeftOutUnlessChosenAndTheSummarySaysSo) {
  const std::vector<uint8_t> drums = held_a4({}, 9);
  TessloRun run;
  // Leaving out the only note is no error: render_midi still expects exit code 0, and the output
  // is silent up to the filter's guard values. The summary is what tells the user why.
  const Audio left_out = render_midi("drums_default", drums, {}, &run);
  EXPECT_TRUE(std::all_of(left_out.samples.begin(), left_out.samples.end(),
                          [](float x) { return std::fabs(x) < 1e-4f; }));
  EXPECT_NE(run.out.find("; MIDI channel 10 (drums) left out, 1 notes; --channels all plays it"),
            std::string::npos)
      << run.out;
  const Audio chosen = render_midi("drums_chosen", drums, {"--channels", "10"}, &run);
  EXPECT_GT(rms(chosen.samples, 0, 88200), 0.01);
  EXPECT_EQ(run.out.find("left out"), std::string::npos) << run.out;
  // Here the drums are missing because the user chose other channels, so the summary words it
  // differently from the default case and does not suggest --channels all.
  const Audio other = render_midi("drums_other", drums, {"--channels", "1-8"}, &run);
  EXPECT_NE(run.out.find("1 notes of MIDI channels not selected left out"), std::string::npos);
}

TEST(TessloMidi, AMidiFileIsKnownByItsContentWhateverItsName) {
  const fs::path dir = fresh_directory("midi_named_txt");
  const std::vector<uint8_t> midi = held_a4({});
  write_text(dir / "song.txt", std::string(midi.begin(), midi.end()));
  write_text(dir / "song.mid", std::string(midi.begin(), midi.end()));
  // The bytes are the same under both names, so a choice made by extension would try to read
  // song.txt as a text song and fail.
  for (const char* name : {"song.txt", "song.mid"}) {
    const TessloRun run =
        run_tesslo({"render", name, "-o", std::string(name) + ".wav", kMachine}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  EXPECT_GT(read_text(dir / "song.txt.wav").size(), 88200u);
  EXPECT_TRUE(read_text(dir / "song.txt.wav") == read_text(dir / "song.mid.wav"));
}

TEST(TessloRender, DashWritesTheWavToStandardOutputAndTheSummaryToStandardError) {
  const fs::path dir = fresh_directory("stdout");
  write_text(dir / "song.txt", song(1, "A-4\n" + empty_rows(3)));
  const TessloRun to_file =
      run_tesslo({"render", "song.txt", "-o", "out.wav", "--tail", "0", kMachine}, dir);
  const TessloRun to_stdout =
      run_tesslo({"render", "song.txt", "-o", "-", "--tail", "0", kMachine}, dir);
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // output begins with the WAV header and that no summary text precedes it.
  EXPECT_EQ(to_stdout.out.rfind("RIFF", 0), 0u);
  // Comparing with the file covers the header's length fields too, which depend on the total size
  // although they are sent first.
  EXPECT_TRUE(to_stdout.out == read_text(dir / "out.wav"));
  EXPECT_NE(to_stdout.err.find("wrote standard output: 0.500 s"), std::string::npos)
      << to_stdout.err;
  EXPECT_EQ(files_in(dir).size(), 2u);  // the song and out.wav: nothing of the standard output
}

TEST(TessloRender, AReaderLeavingStandardOutputEarlyEndsTheRenderCleanly) {
  const fs::path dir = fresh_directory("stdout_closed");
  // The program gets this directory as TMPDIR, so a temporary file it makes for the standard
  // output can be looked for at the end without other programs' files in the way.
  fs::create_directory(dir / "tmp");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has to give up its copy of the read end. While any process holds one, the pipe
    // still counts as having a reader, and writing to it would block instead of failing.
    close(pipe_ends[0]);
    if (dup2(pipe_ends[1], STDOUT_FILENO) < 0 || freopen("/dev/null", "w", stderr) == nullptr)
      _exit(101);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    // execl returns only when it fails, so the _exit(102) after it marks a program that could not
    // be started. _exit skips the exit handlers and buffered output that the child inherited from
    // the test process.
    execl(TESSLO_PROGRAM, TESSLO_PROGRAM, "render", "-o", "-", kMachine.c_str(),
          static_cast<char*>(nullptr));
    _exit(102);
  }
  // With the parent's write end closed, a child that dies early gives the read below an end of
  // file. Otherwise the read would wait forever.
  close(pipe_ends[1]);
  char header[4] = {};
  EXPECT_EQ(read(pipe_ends[0], header, sizeof header), 4);
  EXPECT_EQ(std::string(header, 4), "RIFF");
  close(pipe_ends[0]);  // long before the demo's five megabytes have gone through
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. A normal
  // exit shows that the program took this as a failed write instead and had the chance to remove
  // its temporary file.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the temporary file stayed behind";
}

TEST(TessloRender, TextSongWarnsOfEveryMidiOnlyOption) {
  const fs::path dir = fresh_directory("midi_options");
  write_text(dir / "song.txt", song(1, "A-4\n"));
  // Each option has a valid value, so the only thing to report is that it has no effect on a text
  // song. That is a warning: the render still succeeds with exit code 0.
  const TessloRun run =
      run_tesslo({"render", "song.txt", "-o", "out.wav", "--tracks", "3", "--channels", "1",
                  "--bend-range", "5", "--ticks-per-beat", "8", kMachine},
                 dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* option : {"--tracks", "--channels", "--bend-range", "--ticks-per-beat"}) {
    EXPECT_NE(run.err.find(std::string("warning: ") + option + " applies to MIDI files only"),
              std::string::npos)
        << run.err;
  }
}

TEST(TessloRender, ADirectoryAsOutputIsSaidToBeOne) {
  const fs::path dir = fresh_directory("output_directory");
  fs::create_directory(dir / "out.wav");
  const TessloRun run = run_tesslo({"render", "-o", "out.wav", kMachine}, dir);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("-o out.wav: 'out.wav' is a directory"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(dir / "out.wav"));
  // Only the directory itself may be there. A partial file beside it, which could never have
  // replaced a directory, would raise the count.
  EXPECT_EQ(files_in(dir).size(), 1u);
}

class TessloSignal : public testing::TestWithParam<int> {};

TEST_P(TessloSignal, EndsTheRenderAndLeavesNoFileBehind) {
  const fs::path dir = fresh_directory("signal_" + std::to_string(GetParam()));
  // Ten minutes of sixteen voices: far longer than the test waits.
  std::string rows =
      "A-3 | C-4 | E-4 | A-2 | A-3 | C-4 | E-4 | A-2 | A-3 | C-4 | E-4 | A-2 | A-3 | C-4 | E-4 | "
      "A-2\n";
  // The pattern is a single row, so the length comes from the second sequence line, which repeats
  // it 2400 times.
  write_text(dir / "song.txt",
             song(16, rows, "set Osc2Mix=20000 Osc2Double=20000\n") + "sequence a x2400\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Output paths are relative, so the child moves into the test's directory before starting the
    // program. The codes 100, 101 and 102 tell which step of the setup failed, should the exit
    // code check below fail.
    if (chdir(dir.c_str()) != 0) _exit(100);
    if (freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr)
      _exit(101);
    execl(TESSLO_PROGRAM, TESSLO_PROGRAM, "render", "song.txt", "-o", "out.wav", kMachine.c_str(),
          static_cast<char*>(nullptr));
    _exit(102);
  }
  // Wait for the partial output to appear, so that the signal finds it there.
  bool partial = false;
  // Looks every 5 ms, at most 2000 times, so it gives up after about ten seconds.
  for (int i = 0; i < 2000 && !partial; ++i) {
    for (const std::string& name : files_in(dir))
      partial = partial || name.find(".partial-") != std::string::npos;
    if (!partial) usleep(5000);
  }
  // EXPECT lets the test go on, so that the child is still ended and waited for when no partial
  // file was seen.
  EXPECT_TRUE(partial) << "no partial output appeared";
  kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The program must catch the signal and exit by itself. Its default action would end the process
  // at once, leaving the partial file on the disk.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"song.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, TessloSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& signal_info) {
                           // The name is built from the signal's number, such as Signal2 for
                           // SIGINT. Test names may hold only letters, digits and underscores, and
                           // must differ within the suite.
                           return "Signal" + std::to_string(signal_info.param);
                         });

struct BadInput {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written into the directory
  std::vector<std::string> args;
  const char* message;  // a part of standard error
};

// GoogleTest finds this by its name and argument type and prints the case's name for a parameter,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

class BadInputRender : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputRender, ExitsWithTwoNamingThePlaceAndWritesNothing) {
  const BadInput& c = GetParam();
  const fs::path dir = fresh_directory(std::string("bad_") + c.name);
  for (const auto& [name, content] : c.files) write_text(dir / name, content);
  std::vector<std::string> args = {"render"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Looks for an argument that equals the option exactly. Cases must therefore write "--machine"
  // and its value as two arguments, since "--machine=none.so" would not be found and the real
  // machine would be added as well.
  auto given = [&](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  // The defaults fill in only what a case leaves out, so cases about a bad output path or a bad
  // machine keep their own.
  if (!given("-o")) args.insert(args.end(), {"-o", "out.wav"});
  if (!given("--machine")) args.push_back(kMachine);
  const TessloRun run = run_tesslo(args, dir);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // The count must equal the number of files written above: neither an output nor a temporary file
  // may be added.
  EXPECT_EQ(files_in(dir).size(), c.files.size()) << "something was left behind";
}

// A song without errors, for the cases in which something else is wrong, so that the message can
// only be about the patch or the value.
const std::string kGoodSong =
    "tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nA-4\nend\nsequence a\n";

// The MIDI contents hold zero bytes, so their lengths are passed to std::string, which would
// otherwise stop at the first one. The 22 bytes of the Midi case end right after a chunk header
// that announces data, hence the error at byte 22. SongWithSeveralProblems expects three messages
// in a row: reading goes on after the first error.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputRender,
    testing::Values(
        BadInput{"Song",
                 {{"bad.txt", "tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nH-4\n"}},
                 {"bad.txt"},
                 "tesslo: bad.txt:5:1: expected a note"},
        BadInput{
            "SongWithSeveralProblems",
            {{"bad.txt", "tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nH-4\nC-4 v300\nend\n"}},
            {"bad.txt"},
            "tesslo: bad.txt:5:1: expected a note from C--1 to B-8 such as C-4, F#3 or Bb2, "
            "'off' or '---', found 'H-4'\ntesslo: bad.txt:6:5: expected a velocity v0..v128, "
            "found 'v300'\ntesslo: bad.txt:8:1: the song has no 'sequence' line\n"},
        BadInput{"MidiNamedMid",
                 {{"bad.mid", "tempo 120\nticks-per-beat 4\n"}},
                 {"bad.mid"},
                 "bad.mid: byte 0: not a MIDI file: expected 'MThd'"},
        BadInput{"Channels",
                 {{"s.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26)}},
                 {"s.mid", "--channels", "0-3"},
                 "--channels: expected MIDI channels 1..16 such as 1,2,5-8, or 'all', found '0-3'"},
        BadInput{"Midi",
                 {{"bad.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x32", 22)}},
                 {"bad.mid"},
                 "tesslo: bad.mid: byte 22: the file ends inside a chunk"},
        BadInput{"Patch",
                 {{"s.txt", kGoodSong}, {"p.json", "{\n \"Osc1Shap\": 1}"}},
                 {"s.txt", "--patch", "p.json"},
                 "p.json:2:2: unknown parameter 'Osc1Shap'"},
        BadInput{"CcMap",
                 {{"s.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26)},
                  {"m.json", "{\"200\": \"Osc1Shape\"}"}},
                 {"s.mid", "--cc-map", "m.json"},
                 "m.json:1:2: expected a controller number"},
        BadInput{"Set",
                 {{"s.txt", kGoodSong}},
                 {"s.txt", "--set", "Filter1Cut=99999"},
                 "--set: Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '99999'"},
        BadInput{"MissingSong", {}, {"missing.txt"}, "missing.txt: cannot open"},
        BadInput{
            "MissingMachine", {}, {"--machine", "none.so"}, "none.so: cannot load the library"},
        BadInput{"OutputDirectoryMissing",
                 {},
                 {"-o", "no/such/out.wav"},
                 "cannot create a file in 'no/such'"}),
    [](const testing::TestParamInfo<BadInput>& case_info) {
      // The name becomes part of the test's name, and of its directory's, so each must be unique
      // and made of letters and digits.
      return std::string(case_info.param.name);
    });

TEST(TessloUsage, UsageErrorsExitWithOneAndWriteNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"render"},  // no -o
      {"render", "-o", "out.wav", "--bogus"},
      {"render", "-o", "out.wav", "--bits", "12"},
      {"render", "-o", "out.wav", "--rate", "100"},
      {"render", "-o", "out.mp3"},
      {"render", "-o", "out.flac", "--bits", "32f"},
      {"render", "-o", "out.wav", "--tracks", "17"},
      {"render", "-o", "out.wav", "--bend-range", "25"},
      {"describe", "Osc1Mode"},
  };
  const fs::path dir = fresh_directory("usage");
  for (const auto& c : cases) {
    std::vector<std::string> args = c;
    // Only render cases get the machine. The others stay as listed: no command at all, and
    // describe without the value it needs.
    if (!args.empty() && args[0] == "render") args.push_back(kMachine);
    const TessloRun run = run_tesslo(args, dir);
    EXPECT_EQ(run.exit_code, 1) << testing::PrintToString(c) << run.err;
    EXPECT_FALSE(run.err.empty()) << testing::PrintToString(c);
    // The directory is shared, so once a file is left behind the cases after it fail too. The
    // first failure names the culprit.
    EXPECT_TRUE(files_in(dir).empty()) << testing::PrintToString(c);
  }
}

TEST(TessloInfo, ListsEveryParameterOfTheMachine) {
  const fs::path dir = fresh_directory("info");
  const TessloRun run = run_tesslo({"info", kMachine}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The same library is loaded into the test, so the names the program prints are compared with
  // the machine's own layout and not with a copied list.
  auto library = MachineLibrary::load(ZU_TESSLO_LIBRARY);
  ASSERT_TRUE(library);
  const ParameterLayout& layout = library.value()->layout();
  ASSERT_EQ(layout.parameter_count(), 41);
  int listed = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Picks out the table's rows by their index, name and type. Headings and the range lines under
    // the parameters do not match and are skipped.
    if (std::regex_search(line, m, std::regex(R"(^ *(\d+)  (\S+) +(note|byte|word) )"))) {
      const int index = std::stoi(m[1]);
      // The program numbers the global parameters first, 0 to 37, and the track parameters after
      // them, so index 38 is entry 0 of track_params.
      const auto& p = index < 38 ? layout.globals()[static_cast<size_t>(index)]
                                 : layout.track_params()[static_cast<size_t>(index - 38)];
      EXPECT_EQ(m[2].str(), p.name);
      ++listed;
    }
  }
  // Lines that do not match are passed over silently, so only this count shows that no parameter
  // was missing from the output.
  EXPECT_EQ(listed, 41);
  // Each parameter's unit comes from the parameter model; the track row has none.
  const std::pair<const char*, const char*> units[] = {
      {"Osc1Mode", "choice"},
      {"Osc1Shape", "number"},
      {"Osc1Shift", "harmonic"},
      {"Osc2Pitch", "st"},
      {"Osc2DblPitchLin", "Hz"},
      {"Attack", "ms"},
      {"Osc1Mix", "dB"},
      {"Sustain", "dB"},
      {"FilterSustain", "factor"},
      {"Filter1Cut", "Hz"},
      {"Filter1KeyTrack", "factor"},
      {"Velocity", "-"},
  };
  for (const auto& [name, unit] : units) {
    // Four numeric columns stand between the type and the unit. The blank after the unit keeps a
    // longer word that begins with it from matching.
    const std::regex row(std::string("\\d+  ") + name +
                         " +(note|byte|word) +\\d+ +\\d+ +\\d+ +\\d+  " + unit + " ");
    EXPECT_TRUE(std::regex_search(run.out, row)) << name << " in " << unit;
  }
  // Under each described parameter, its range in its unit and its default, or its choices.
  for (const char* range : {"Filter1Cut .*\n +30 Hz\\.\\.17000 Hz, default 17000 Hz, logarithmic\n",
                            "Osc2Pitch .*\n +-12 st\\.\\.\\+12 st, default 0 st\n",
                            "Osc1Shape .*\n +0\\.0\\.\\.1\\.0, default 0\\.0\n",
                            "Filter1Mode .*\n +Lowpass 0, Bandpass 1, Highpass 2\n"}) {
    // In these patterns a dot does not match a line end, so the range or the choices must stand on
    // the line directly below the parameter's row.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(range))) << range;
  }
  // The display texts come from the machine: Osc1Pitch shows its default and its ends.
  EXPECT_TRUE(std::regex_search(
      run.out, std::regex(R"(Osc1Pitch .*\+0\.0000 st +-12\.0000 st +\+12\.0000 st)")))
      << run.out;
}

TEST(TessloInfo, AnotherMachineHasUnitsOnlyWhereTheParameterModelDescribesItsParameter) {
  // Its Filter1Mode has the model's range, its Filter1Cut runs 0..16383 and Level is its own.
  const std::string machine = "--machine=" FAKE_MODEL_NAMES_MACHINE;
  const fs::path dir = fresh_directory("other_machine");
  const TessloRun info = run_tesslo({"info", machine}, dir);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Filter1Mode +byte .* choice )")))
      << info.out;
  EXPECT_NE(info.out.find("Lowpass 0, Bandpass 1, Highpass 2"), std::string::npos) << info.out;
  EXPECT_TRUE(
      std::regex_search(info.out, std::regex(R"(Filter1Cut +word +0 +16383 +16383 +65535  - )")))
      << info.out;
  // No " Hz" anywhere in the output: a shared name is not enough to give Filter1Cut a unit when
  // its range differs from the model's.
  EXPECT_EQ(info.out.find(" Hz"), std::string::npos) << info.out;

  const TessloRun mode = run_tesslo({"describe", "Filter1Mode", "Bandpass", machine}, dir);
  EXPECT_EQ(mode.exit_code, 0) << mode.err;
  EXPECT_EQ(mode.out, "Filter1Mode 1: other (Bandpass)\n");  // the fake's text, the model's name
  const TessloRun cut = run_tesslo({"describe", "Filter1Cut", "1200Hz", machine}, dir);
  EXPECT_EQ(cut.exit_code, 2);
  EXPECT_NE(cut.err.find("Filter1Cut takes raw integers 0..16383, found '1200Hz'"),
            std::string::npos)
      << cut.err;
  // The same value through --set, to show that render applies the same rule as describe and
  // refuses it before it creates the output.
  const TessloRun set =
      run_tesslo({"render", "-o", "out.wav", "--set", "Filter1Cut=1200Hz", machine}, dir);
  EXPECT_EQ(set.exit_code, 2);
  EXPECT_NE(set.err.find("--set: Filter1Cut takes raw integers 0..16383"), std::string::npos)
      << set.err;
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(TessloInfo, FindsTheMachineInTheBuildTreeWithoutMachineOption) {
  // The directory is new and empty and no machine is named, so the library has to be found without
  // help from the working directory.
  const TessloRun run = run_tesslo({"info"}, fresh_directory("default_machine"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("zu tesslo"), std::string::npos);
}

TEST(TessloDescribe, ShowsRawValueMachinesTextAndPhysicalValueOrRefusesTheValue) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* text;  // in standard output, or in standard error when the exit code is 2
  };
  // A value in a unit goes to the nearest raw step and is shown from there. 1200Hz gives 32767 x
  // ln(40) / ln(17000 / 30) = 19065.9, so raw 19066, which reads back as 1200.02 Hz. The steps of
  // Attack are coarser: 15ms becomes 51, which is 14.740 ms.
  const Case cases[] = {
      {{"Filter1Cut", "6000"}, 0, "Filter1Cut 6000: 0.1831 (95.7825 Hz)\n"},
      {{"Filter1Cut", "1200Hz"}, 0, "Filter1Cut 19066: 0.5819 (1200.02 Hz)\n"},
      {{"Osc1Pitch", "8192"}, 0, "Osc1Pitch 8192: -6.0000 st (-6 st)\n"},
      {{"Osc1Pitch", "-6st"}, 0, "Osc1Pitch 8192: -6.0000 st (-6 st)\n"},
      {{"Osc2Pitch", "+7st"}, 0, "Osc2Pitch 25449: +6.9997 st (+6.99969 st)\n"},
      {{"Attack", "64"}, 0, "Attack 64: 52.633 ms (52.6332 ms)\n"},
      {{"Attack", "15ms"}, 0, "Attack 51: 14.740 ms (14.7402 ms)\n"},
      {{"Osc1Mix", "-6.0206dB"}, 0, "Osc1Mix 16384: -6.021 dB (-6.0206 dB)\n"},
      {{"Osc1Shift", "3harmonic"}, 0, "Osc1Shift 4369: 3.0000 (3.00003 harmonic)\n"},
      {{"Osc1Shape", "0.5"}, 0, "Osc1Shape 16384: 0.5000 (0.500015)\n"},
      // The machine shows a filter mode by its name, a wave by its picture.
      {{"Filter1Mode", "2"}, 0, "Filter1Mode 2: Highpass\n"},
      {{"Filter1Mode", "Bandpass"}, 0, "Filter1Mode 1: Bandpass\n"},
      {{"Osc1Mode", "Pulse"}, 0, "Osc1Mode 1: ^_^_ (Pulse)\n"},
      // The track row has raw values and no display texts.
      {{"Velocity", "100"}, 0, "Velocity 100\n"},
      {{"Filter1Cut", "40000"},
       2,
       "Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '40000'"},
      {{"Filter1Cut", "20000Hz"},
       2,
       "Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767), found '20000Hz'"},
      {{"Filter1Cut", "1200st"}, 2, "Filter1Cut is written in Hz"},
      {{"Osc1Mode", "one"}, 2, "Osc1Mode takes Ramp or Pulse (raw 0..1), found 'one'"},
      {{"Velocity", "loud"}, 2, "Velocity takes raw integers 0..128, found 'loud'"},
      {{"Filter1Cutoff", "1"}, 2, "unknown parameter 'Filter1Cutoff'"},
  };
  const fs::path dir = fresh_directory("describe");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"describe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(kMachine);
    const TessloRun run = run_tesslo(args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << run.err;
    // The stream is chosen by the expected exit code, not the actual one, so a case that should
    // fail is searched for in standard error even if the program succeeded.
    const std::string& where = c.exit_code == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << c.args[0] << ": " << where;
  }
}

}  // namespace
