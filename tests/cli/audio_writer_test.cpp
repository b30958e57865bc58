// The sample conversion, our own WAV writer (read back through libsndfile) and the output file.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "cli/output_file.h"
#include "cli/wav_writer.h"
#include "tesslo_helpers.h"

namespace {

namespace fs = std::filesystem;

// Follows samples from float value to finished file: the conversion of one value, whole WAV files
// in three formats, and the swap of a finished output into place. The format test takes its
// expected integers from pcm_sample itself, so the hand-worked values of the first test are what
// anchor both. WavWriter's clip count is checked against a separate recount, and libsndfile reads
// the data back independently. The output tests cover both ways an OutputFile can end, with and
// without commit.
TEST(PcmSample, RoundsToNearestAndClipsAtTheFormatsLimits) {
  struct Case {
    float in;
    SampleFormat format;
    int32_t out;
    bool clipped;
  };
  // Values scale by 32768 or 8388608: 0.5 gives 16384 and -0.25 in 24 bits gives -2097152. The
  // range is lopsided, so -1.0 fits exactly and is not counted as clipped while +1.0 is. NaN
  // becomes 0 and does not count as clipped.
  const Case cases[] = {
      {0.5f, SampleFormat::Pcm16, 16384, false},
      {-1.0f, SampleFormat::Pcm16, -32768, false},
      {1.0f, SampleFormat::Pcm16, 32767, true},  // +1.0 is one step past the top
      {1.5f, SampleFormat::Pcm16, 32767, true},
      {-7.0f, SampleFormat::Pcm16, -32768, true},
      {1.5f / 32768, SampleFormat::Pcm16, 2, false},  // halves go to even
      {2.5f / 32768, SampleFormat::Pcm16, 2, false},
      {-0.25f, SampleFormat::Pcm24, -2097152, false},
      {1.0f, SampleFormat::Pcm24, 8388607, true},
      {std::numeric_limits<float>::quiet_NaN(), SampleFormat::Pcm16, 0, false},
  };
  for (const Case& c : cases) {
    bool clipped = false;
    EXPECT_EQ(pcm_sample(c.in, c.format, clipped), c.out) << c.in;
    EXPECT_EQ(clipped, c.clipped) << c.in;
  }
}

class WavWriterFormats : public testing::TestWithParam<SampleFormat> {};

TEST_P(WavWriterFormats, LibsndfileReadsBackWhatWasWritten) {
  const SampleFormat format = GetParam();
  const fs::path path = fresh_directory("wav_writer") / "out.wav";
  // An odd count, so that 24-bit data needs its pad byte; a ramp across full scale and
  // beyond, so that the integer formats clip.
  std::vector<float> samples;
  // Steps of 0.0024 put 84 samples beyond full scale at each end.
  for (int i = 0; i < 1001; ++i) samples.push_back(-1.2f + 2.4f * static_cast<float>(i) / 1000.0f);
  uint64_t clipped = 0;
  {
    WavWriter writer(path.string(), OutputFormat{Container::Wav, format, 48000});
    // Two uneven calls, 400 and 601 samples, show that frames and clips add up across writes.
    writer.write(samples.data(), 400);
    writer.write(samples.data() + 400, samples.size() - 400);
    writer.close();
    clipped = writer.clipped_samples();
    EXPECT_EQ(writer.frames(), samples.size());
  }
  const Audio audio = read_audio(path);
  EXPECT_EQ(audio.info.samplerate, 48000);
  EXPECT_EQ(audio.info.channels, 1);
  EXPECT_EQ(audio.info.frames, 1001);
  const int subtype = format == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                      : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                      : SF_FORMAT_FLOAT;
  EXPECT_EQ(audio.info.format, SF_FORMAT_WAV | subtype);
  ASSERT_EQ(audio.samples.size(), samples.size());
  uint64_t expected_clipped = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (format == SampleFormat::Float32) {
      ASSERT_EQ(audio.samples[i], samples[i]) << i;  // float data is stored as it is
      // Float samples beyond full scale still count as clipped, although they are stored
      // unchanged.
      if (std::fabs(samples[i]) > 1.0f) ++expected_clipped;
    } else {
      bool was_clipped = false;
      // libsndfile scales integers back by a power of two, so the top 16-bit code reads as
      // 32767/32768, not 1.0.
      const double scale = format == SampleFormat::Pcm16 ? 32768.0 : 8388608.0;
      const double expected = pcm_sample(samples[i], format, was_clipped) / scale;
      if (was_clipped) ++expected_clipped;
      ASSERT_EQ(audio.samples[i], static_cast<float>(expected)) << i;
    }
  }
  EXPECT_EQ(clipped, expected_clipped);
  // Without this, a count stuck at zero on both sides would pass.
  EXPECT_GT(clipped, 0u);
  const uint64_t data_bytes = 1001u * (format == SampleFormat::Pcm16   ? 2
                                       : format == SampleFormat::Pcm24 ? 3
                                                                       : 4);
  const uint64_t header = format == SampleFormat::Float32 ? 58 : 44;
  // 16-bit gives 44 + 2002 = 2046 bytes; 24-bit gives 44 + 3003 and one pad byte, 3048; float
  // gives 58 + 4004 = 4062.
  EXPECT_EQ(fs::file_size(path), header + data_bytes + (data_bytes & 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWriterFormats,
                         testing::Values(SampleFormat::Pcm16, SampleFormat::Pcm24,
                                         SampleFormat::Float32));

TEST(OutputFile, AbandonedOutputLeavesTheOldFileAndNoTemporary) {
  const fs::path dir = fresh_directory("output_file");
  write_text(dir / "out.wav", "old");
  {
    OutputFile output((dir / "out.wav").string());
    EXPECT_EQ(fs::path(output.temporary_path()).parent_path(), dir);
    // The scope ends without commit, so the destructor has to discard this half-written file.
    write_text(output.temporary_path(), "half");
  }
  EXPECT_EQ(read_text(dir / "out.wav"), "old");
  EXPECT_EQ(files_in(dir).size(), 1u);
}

TEST(OutputFile, CommitReplacesTheOldFile) {
  const fs::path dir = fresh_directory("output_commit");
  write_text(dir / "out.wav", "old");
  {
    OutputFile output((dir / "out.wav").string());
    write_text(output.temporary_path(), "new");
    // The destructor still runs after this and must leave the committed file alone.
    output.commit();
  }
  EXPECT_EQ(read_text(dir / "out.wav"), "new");
  EXPECT_EQ(files_in(dir).size(), 1u);
}

}  // namespace
