// Sample conversion and the choice of writer.
#include "cli/audio_writer.h"

#include <cmath>

#include "cli/wav_writer.h"
#ifdef ZU_HAVE_SNDFILE
#include "cli/sndfile_writer.h"
#endif

// Turns float samples into what a file format takes and picks the writer class at build time.
// AudioWriter::write counts frames and clipped samples, then passes floats on unchanged or
// converts the block through pcm_sample for the concrete writer.
int32_t sample_bits(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm16: return 16;
    case SampleFormat::Pcm24: return 24;
    case SampleFormat::Float32: return 32;
  }
  return 32;
}

int32_t pcm_sample(float sample, SampleFormat format, bool& clipped) {
  const int32_t bits = sample_bits(format);
  const double scale = std::ldexp(1.0, bits - 1);  // 32768 for 16 bits
  // The range is lopsided: at 16 bits it runs from -32768 to 32767, so a sample of 1.0 scales to
  // 32768 and clips while -1.0 just fits.
  const double top = scale - 1.0;
  const double bottom = -scale;
  const double x = static_cast<double>(sample) * scale;
  clipped = false;
  // NaN fails both limit comparisons below and would reach the integer cast, which is undefined
  // for it.
  if (std::isnan(x)) return 0;
  if (x > top) {
    clipped = true;
    return static_cast<int32_t>(top);
  }
  if (x < bottom) {
    clipped = true;
    return static_cast<int32_t>(bottom);
  }
  return static_cast<int32_t>(std::nearbyint(x));
}

void AudioWriter::write(const float* samples, size_t count) {
  frames_ += count;
  if (format_ == SampleFormat::Float32) {
    for (size_t i = 0; i < count; ++i) {
      // Exactly 1.0 is not counted here, though the integer formats count it as clipped.
      if (std::fabs(samples[i]) > 1.0f) ++clipped_;
    }
    write_float(samples, count);
    return;
  }
  pcm_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    bool clipped = false;
    pcm_[i] = pcm_sample(samples[i], format_, clipped);
    if (clipped) ++clipped_;
  }
  write_pcm(pcm_.data(), count);
}

bool container_available(Container container) {
#ifdef ZU_HAVE_SNDFILE
  (void)container;
  return true;
#else
  return container == Container::Wav;
#endif
}

std::unique_ptr<AudioWriter> open_audio_writer(const std::string& path,
                                               const OutputFormat& format) {
#ifdef ZU_HAVE_SNDFILE
  // With libsndfile built in, WAV goes through it too.
  return std::make_unique<SndfileWriter>(path, format);
#else
  if (format.container != Container::Wav) {
    throw AudioWriteError("this build writes WAV files only");
  }
  return std::make_unique<WavWriter>(path, format);
#endif
}
