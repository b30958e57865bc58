// Our own RIFF WAV writer (16/24-bit PCM, 32-bit float), for builds without libsndfile.
#pragma once

#include <cstdio>
#include <string>

#include "cli/audio_writer.h"

class WavWriter final : public AudioWriter {
 public:
  // Creates the file and writes a header that close() completes.
  WavWriter(const std::string& path, const OutputFormat& format);
  ~WavWriter() override;
  void close() override;

 private:
  void write_pcm(const int32_t* samples, size_t count) override;
  void write_float(const float* samples, size_t count) override;
  void put(const uint8_t* bytes, size_t count);
  void write_header(uint32_t data_bytes);

  std::string path_;
  std::FILE* file_ = nullptr;
  OutputFormat format_info_;
  uint64_t data_bytes_ = 0;
  std::vector<uint8_t> buffer_;
};
