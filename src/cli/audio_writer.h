// Writing mono audio files: the formats, the conversion to integers and the writer interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum class SampleFormat { Pcm16, Pcm24, Float32 };
enum class Container { Wav, Flac };

struct OutputFormat {
  Container container = Container::Wav;
  SampleFormat sample_format = SampleFormat::Pcm16;
  int32_t sample_rate = 44100;
};

class AudioWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A full-scale float (1.0 is full scale) as a signed integer of the format's width,
// rounded to nearest and clipped at the format's limits rather than wrapped. NaN gives 0.
int32_t pcm_sample(float sample, SampleFormat format, bool& clipped);
int32_t sample_bits(SampleFormat format);

class AudioWriter {
 public:
  virtual ~AudioWriter() = default;

  // Appends full-scale mono samples.
  void write(const float* samples, size_t count);
  // Completes the file; the writer takes no more samples.
  virtual void close() = 0;

  // Samples that an integer format clipped; for 32-bit float, samples beyond full scale
  // (kept as they are).
  uint64_t clipped_samples() const { return clipped_; }
  uint64_t frames() const { return frames_; }

 protected:
  explicit AudioWriter(SampleFormat format) : format_(format) {}
  // Integer samples of the format's width (16 or 24 bits), or floats for Float32.
  virtual void write_pcm(const int32_t* samples, size_t count) = 0;
  virtual void write_float(const float* samples, size_t count) = 0;

  SampleFormat format_;

 private:
  std::vector<int32_t> pcm_;
  uint64_t clipped_ = 0;
  uint64_t frames_ = 0;
};

// The writer for a format: libsndfile where the build has it, otherwise our own WAV
// writer (WAV only). Throws AudioWriteError naming the path when the file cannot be made.
std::unique_ptr<AudioWriter> open_audio_writer(const std::string& path, const OutputFormat& format);
// Whether this build writes a container at all.
bool container_available(Container container);
