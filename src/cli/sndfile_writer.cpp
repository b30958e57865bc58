// libsndfile behind the writer interface.
#include "cli/sndfile_writer.h"

SndfileWriter::SndfileWriter(const std::string& path, const OutputFormat& format)
    : AudioWriter(format.sample_format), path_(path) {
  SF_INFO info{};
  info.samplerate = format.sample_rate;
  info.channels = 1;
  const int container = format.container == Container::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
  const int subtype = format.sample_format == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                      : format.sample_format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                    : SF_FORMAT_FLOAT;
  info.format = container | subtype;
  if (!sf_format_check(&info)) {
    throw AudioWriteError("'" + path + "': this container does not take " +
                          std::to_string(sample_bits(format.sample_format)) + "-bit samples");
  }
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    throw AudioWriteError("cannot create '" + path + "': " + sf_strerror(nullptr));
  }
  // The PEAK chunk carries the time of writing; without it equal renders are equal files.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SndfileWriter::~SndfileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void SndfileWriter::check(sf_count_t written, size_t count) {
  if (written != static_cast<sf_count_t>(count)) {
    throw AudioWriteError("cannot write '" + path_ + "': " + sf_strerror(file_));
  }
}

void SndfileWriter::write_pcm(const int32_t* samples, size_t count) {
  // libsndfile takes integers at 32-bit scale and keeps their top 16 or 24 bits, so
  // the conversion (and its clipping) stays ours and equals the WAV writer's.
  const int shift = format_ == SampleFormat::Pcm16 ? 16 : 8;
  shifted_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    shifted_[i] = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << shift);
  }
  check(sf_writef_int(file_, shifted_.data(), static_cast<sf_count_t>(count)), count);
}

void SndfileWriter::write_float(const float* samples, size_t count) {
  check(sf_writef_float(file_, samples, static_cast<sf_count_t>(count)), count);
}

void SndfileWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* file = file_;
  file_ = nullptr;
  if (sf_close(file) != 0) throw AudioWriteError("cannot complete '" + path_ + "'");
}
