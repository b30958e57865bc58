// Compares two audio files sample by sample and reports the largest difference.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// Samples are interleaved, so the vector holds frames times channels values. The info starts
// zeroed because libsndfile wants its format field at 0 when opening a file to read.
struct Audio {
  SF_INFO info{};
  std::vector<float> samples;
};

bool read_audio(const std::string& path, Audio& audio) {
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (file == nullptr) {
    // There is no handle after a failed open, so null asks for the library's latest error.
    std::fprintf(stderr, "wav_compare: cannot read '%s': %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // Floats as they are stored: no normalisation of float files.
  audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
  // This call counts in frames, not samples: 1000 stereo frames fill 2000 floats.
  const sf_count_t got = sf_readf_float(file, audio.samples.data(), audio.info.frames);
  sf_close(file);
  // After a short read the tail would still hold the zeros from resize and be compared as silence.
  if (got != audio.info.frames) {
    std::fprintf(stderr, "wav_compare: '%s' ends early\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exits with 0 within the tolerance, 1 for bad arguments, 2 for an unreadable file and 3 for a
// difference in shape or sound.
int main(int argc, char** argv) {
  CLI::App app{"wav_compare: are two renders the same to within a tolerance?"};
  std::string first, second;
  double tolerance = 0.0;
  app.add_option("first", first, "An audio file")->required();
  app.add_option("second", second, "Another audio file")->required();
  app.add_option("--tolerance", tolerance,
                 "The largest difference allowed, in full-scale units (1.0 is full scale)")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help, where exit returns 0; its other codes become 1 so that they
    // cannot be mistaken for 2 or 3.
    return app.exit(e) == 0 ? 0 : 1;
  }
  Audio a, b;
  if (!read_audio(first, a) || !read_audio(second, b)) return 2;
  // Equal frames and channels also give vectors of equal length, which lets the loop index both by
  // the first one's size.
  if (a.info.samplerate != b.info.samplerate || a.info.channels != b.info.channels ||
      a.info.frames != b.info.frames) {
    std::fprintf(stderr,
                 "wav_compare: the files differ in shape: %lld frames at %d Hz x %d against %lld "
                 "at %d Hz x %d\n",
                 static_cast<long long>(a.info.frames), a.info.samplerate, a.info.channels,
                 static_cast<long long>(b.info.frames), b.info.samplerate, b.info.channels);
    return 3;
  }
  double worst = 0.0;
  size_t worst_at = 0;
  size_t differing = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const double d = std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]);
    if (d > 0.0) ++differing;
    // A NaN fails every ordinary comparison, so it is caught by name and recorded as infinity,
    // which exceeds any finite tolerance.
    if (d > worst || std::isnan(d)) {
      worst = std::isnan(d) ? INFINITY : d;
      worst_at = i;
    }
  }
  std::printf("%zu samples, %zu differ, largest difference %.3g at sample %zu (tolerance %.3g)\n",
              a.samples.size(), differing, worst, worst_at, tolerance);
  return worst <= tolerance ? 0 : 3;
}
