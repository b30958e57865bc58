// Pictures end to end: tesslo show and render --spectrogram write PNGs of their size, or nothing.
#include <cmath>
#include <gtest/gtest.h>

#include "cli/sonogram.h"
#include "tesslo_helpers.h"

namespace {

namespace fs = std::filesystem;

// The zero defaults double as the failure value of png_size. The tests here expect sizes well
// above zero, so a file that is no PNG fails their size checks.
struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size a PNG file's header gives, or 0 x 0 when it is no PNG.
PngSize png_size(const fs::path& path) {
  const std::string bytes = read_text(path);
  // The 24 bytes are the 8-byte signature, the first chunk's 4-byte length and 4-byte type, then 4
  // bytes each of width and height. The length is tested first, since comparing from offset 12
  // would throw on a string shorter than that and the reads below would run past its end.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {};
  }
  auto big_endian = [&](size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t matters where char is signed: the height 1200 is 00 00 04 B0, and a
    // sign-extended B0 would set all the upper bits. With it, the steps give 4, then 4 x 256 + 176
    // = 1200.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return {big_endian(16), big_endian(20)};
}

TEST(TessloShow, WritesAPngOfTheStatedSizeForANameAFileAndSingleValues) {
  const fs::path dir = fresh_directory("show");
  struct Case {
    std::vector<std::string> args;
    PngSize size;
  };
  // The cases without --size expect 1600x1200, which pins the default size.
  const Case cases[] = {
      {{"Warm Saw Bass"}, {1600, 1200}},
      {{"--patch", ZU_PATCH_DIR "/glass-pad.json", "--size", "1200x900"}, {1200, 900}},
      {{"--set", "Osc2Mix=20000", "--set", "Filter1Mode=Bandpass", "--size", "800x600"},
       {800, 600}},
      {{"reese-bass", "--set", "Osc1Mix=0", "--rate", "96000"}, {1600, 1200}},
      {{"--set", "Osc1Mix=0", "Reese Bass"}, {1600, 1200}},  // the patch after a single value
  };
  for (const Case& c : cases) {
    // All cases write the same name in one directory, and several expect the same size, so a
    // picture left from the case before could pass for this one's.
    fs::remove(dir / "p.png");
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "p.png"});
    const TessloRun run = run_tesslo(args, dir);
    ASSERT_EQ(run.exit_code, 0) << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.out, "wrote p.png\n");
    const PngSize size = png_size(dir / "p.png");
    EXPECT_EQ(size.width, c.size.width) << c.args[0];
    EXPECT_EQ(size.height, c.size.height) << c.args[0];
  }
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"p.png"}) << "a temporary file was left behind";
}

TEST(TessloShow, BadInputsExitWithTheirCodeSayWhyAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // In these cases code 1 goes with options that are wrong in themselves, such as a missing -o or
  // a size out of range. Code 2 goes with a patch, value or output directory that cannot be used.
  const Case cases[] = {
      {{"Glass Pat", "-o", "p.png"}, 2, "tesslo: show: no patch named 'Glass Pat' in the bank at"},
      {{"missing.json", "-o", "p.png"}, 2, "missing.json: cannot open"},
      {{"--set", "Filter1Cut=99999", "-o", "p.png"},
       2,
       "--set: Filter1Cut takes 30 Hz..17000 Hz (raw 0..32767)"},
      {{"Glass Pad", "-o", "p.jpg"}, 1, "-o p.jpg: the picture is a PNG file; name it *.png"},
      {{"Glass Pad"}, 1, "-o: give the picture's file"},
      {{"Glass Pad", "-o", "p.png", "--size", "100x100"},
       1,
       "takes WIDTHxHEIGHT within 600x400..8000x8000"},
      {{"Glass Pad", "--patch", "Reese Bass", "-o", "p.png"}, 1, "give the patch once"},
      {{"Glass Pad", "-o", "no/such/p.png"}, 2, "cannot create a file in 'no/such'"},
  };
  for (const Case& c : cases) {
    // Each case starts in a fresh directory, so a file found at the end was left by that case
    // alone.
    const fs::path dir = fresh_directory("show_bad");
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TessloRun run = run_tesslo(args, dir);
    EXPECT_EQ(run.exit_code, c.code) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(files_in(dir).empty()) << c.args[0] << " left a file";
  }
}

TEST(TessloRender, SpectrogramIsDrawnBesideTheAudioOrRefusedBeforeAnyOfIt) {
  const fs::path dir = fresh_directory("spectrogram");
  write_text(dir / "song.txt",
             "tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nA-4\n---\noff\nend\nsequence a\n");
  const std::string machine = "--machine=" ZU_TESSLO_LIBRARY;
  const TessloRun run =
      run_tesslo({"render", "song.txt", "-o", "out.wav", "--spectrogram", "s.png", machine}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("; its spectrogram in s.png"), std::string::npos) << run.out;
  const PngSize size = png_size(dir / "s.png");
  EXPECT_EQ(size.width, 1600u);
  EXPECT_EQ(size.height, 800u);
  EXPECT_TRUE(fs::exists(dir / "out.wav"));

  // The refused run gets its own directory with the same song, so the files of the first run
  // cannot hide what this one writes.
  const fs::path bad = fresh_directory("spectrogram_bad");
  write_text(bad / "song.txt", read_text(dir / "song.txt"));
  const TessloRun refused =
      run_tesslo({"render", "song.txt", "-o", "out.wav", "--spectrogram", "s.svg", machine}, bad);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("--spectrogram s.svg: the picture is a PNG file"), std::string::npos)
      << refused.err;
  // Not even out.wav may exist: the bad picture name has to be found before any audio reaches the
  // disk.
  EXPECT_EQ(files_in(bad), std::vector<std::string>{"song.txt"});
}

TEST(Sonogram, ASineReadsItsLevelAtItsFrequencyFromWhenItStarts) {
  constexpr int32_t kRate = 44100;
  // On a bin of the 4096-point transform, so that the window loses nothing to scalloping.
  const double hz = 93.0 * kRate / 4096.0;
  // Two seconds, of which the first stays silent, so the sine starts halfway through the picture.
  std::vector<float> samples(2 * kRate, 0.0f);
  for (size_t i = kRate; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(
        0.5 * std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / kRate));
  }
  const Sonogram s = compute_sonogram(samples, kRate, 100, 300, 20.0);
  ASSERT_EQ(s.level_db.size(), 100u * 300u);
  // Rows are spaced by the logarithm of frequency: low_hz maps to row 0, high_hz to s.rows, and
  // each octave covers the same number of rows. The cast rounds down, so f must lie from low_hz up
  // to, but not including, high_hz.
  const auto row_of = [&](double f) {
    return static_cast<int32_t>(std::log(f / s.low_hz) / std::log(s.high_hz / s.low_hz) * s.rows);
  };
  const int32_t row = row_of(hz);
  // Three quarters in: the sine at its amplitude, -6.02 dBFS, and nothing an octave away.
  EXPECT_NEAR(s.at(75, row), 20.0 * std::log10(0.5), 0.05);
  EXPECT_LT(s.at(75, row_of(2.0 * hz)), -100.0f);
  EXPECT_LT(s.at(75, row_of(hz / 2.0)), -100.0f);
  int32_t loudest = 0;
  for (int32_t r = 0; r < s.rows; ++r) {
    if (s.at(75, r) > s.at(75, loudest)) loudest = r;
  }
  // One row of slack, because the sine may lie near the border between two rows.
  EXPECT_LE(std::abs(loudest - row), 1);
  // A quarter in, a window's length before the sine starts: silence.
  EXPECT_LT(s.at(25, row), -100.0f);
}

}  // namespace
