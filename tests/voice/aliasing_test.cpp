// Measures the aliasing of a band-limited saw played across the keyboard.
#include <cmath>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "params/oscillator_settings.h"
#include "playback/complex_transform.h"
#include "test_tables.h"
#include "voice/note_frequency.h"
#include "voice/table_oscillator.h"

namespace {

using voice_test::kPi;
using voice_test::kSampleRate;

constexpr size_t kLength = 65536;     // samples analysed, a power of two
constexpr double kBandTop = 15000.0;  // Hz: the band in which aliases are counted
constexpr int kLobeBins = 8;          // bins either side of a harmonic counted as the harmonic

// Power between the harmonics of f0 below kBandTop over the power on them, in dB, through a
// four-term Blackman-Harris window (side lobes below -92 dB).
double alias_figure(const std::vector<float>& signal, double f0) {
  std::vector<std::complex<double>> a(kLength);
  for (size_t i = 0; i < kLength; ++i) {
    const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(kLength);
    const double w =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    a[i] = w * signal[i];
  }
  complex_transform(a);
  const double bin_hz = kSampleRate / static_cast<double>(kLength);
  double harmonic = 0.0;
  double alias = 0.0;
  for (size_t b = 0; static_cast<double>(b) * bin_hz < kBandTop; ++b) {
    const double f = static_cast<double>(b) * bin_hz;
    const double nearest =
        std::round(f / f0) * f0;  // includes DC, which a truncating output carries
    const double power = std::norm(a[b]);
    if (std::fabs(f - nearest) <= kLobeBins * bin_hz) {
      harmonic += power;
    } else {
      alias += power;
    }
  }
  return 10.0 * std::log10(alias / harmonic);
}

struct Figures {
  double table;
  double naive;
};

Figures measure(double frequency) {
  WaveTable table{};
  voice_test::fill_saw(table, 8192.0);
  OscillatorSettings settings;
  settings.table = &table;
  settings.phase_scale = 4294967296.0 / kSampleRate;
  TableOscillator osc(settings);
  osc.set_frequency(frequency);
  std::vector<float> out(kLength + 64);
  for (size_t i = 0; i < out.size(); i += 32) osc.render_block(out.data() + i, 32);
  out.erase(out.begin(), out.begin() + 64);  // the ring's first pass

  // The frequency actually played: the truncated increment.
  const double increment = std::trunc(frequency * settings.phase_scale);
  const double played = increment / settings.phase_scale;
  std::vector<float> naive(kLength);
  double phase = 0.0;
  for (float& s : naive) {
    phase += played / kSampleRate;
    phase -= std::floor(phase);
    s = static_cast<float>(8192.0 * (2.0 * phase - 1.0));
  }
  return {alias_figure(out, played), alias_figure(naive, played)};
}

TEST(TableOscillatorAliasing, BandLimitedSawStaysCleanAcrossTheKeyboard) {
  const int32_t notes[] = {0x2A, 0x5A, 0x6B, 0x7A, 0x85, 0x8A, 0x93, 0x9C};
  for (const int32_t note : notes) {
    const Figures f = measure(note_frequency(note));
    // The floor is the kernel's 64 sub-sample phases: the timing error of each step grows
    // the noise by 3 dB per octave, from about -69 dB at 55 Hz to -48 dB at the top note,
    // where the naive saw stands near -6 dB.
    EXPECT_LT(f.table, -45.0) << "note " << note << ", naive saw " << f.naive << " dB";
    EXPECT_GT(f.naive - f.table, 30.0) << "note " << note << ": table " << f.table << " dB";
  }
}

}  // namespace
