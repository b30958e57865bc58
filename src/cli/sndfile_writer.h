// Writing WAV and FLAC files through libsndfile.
#pragma once

#include <sndfile.h>
#include <string>

#include "cli/audio_writer.h"

// Passes sample blocks to libsndfile, with check turning a short write into an exception. The
// class owns file_; close clears it before closing, so the destructor cannot close it again.
class SndfileWriter final : public AudioWriter {
 public:
  SndfileWriter(const std::string& path, const OutputFormat& format);
  ~SndfileWriter() override;
  void close() override;

 private:
  void write_pcm(const int32_t* samples, size_t count) override;
  void write_float(const float* samples, size_t count) override;
  void check(sf_count_t written, size_t count);

  std::string path_;
  SNDFILE* file_ = nullptr;
  std::vector<int32_t> shifted_;
};
