// Short-time transforms of a render, resampled onto a grid of time and logarithmic frequency.
#include "cli/sonogram.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "playback/complex_transform.h"

namespace {

// The floor of the scale: no level reads lower.
constexpr float kFloorDb = -140.0f;
constexpr double kWindowSeconds = 0.09;

}  // namespace

// Takes one transform per column and reduces its bins to one level per row. The row edges rise by
// equal ratios from low_hz, so low_hz must be above zero.
Sonogram compute_sonogram(const std::vector<float>& samples, int32_t sample_rate, int32_t columns,
                          int32_t rows, double low_hz) {
  Sonogram s;
  s.columns = std::max(1, columns);
  s.rows = std::max(1, rows);
  s.seconds = static_cast<double>(samples.size()) / sample_rate;
  s.low_hz = low_hz;
  s.high_hz = sample_rate / 2.0;
  s.level_db.assign(static_cast<size_t>(s.columns) * static_cast<size_t>(s.rows), kFloorDb);

  // Doubling gives a power of two no shorter than the window: at 44100 Hz, 0.09 s is 3969 samples,
  // so length becomes 4096, about 93 ms.
  size_t length = 1;
  while (static_cast<double>(length) < kWindowSeconds * sample_rate) length <<= 1;
  std::vector<double> window(length);
  double window_sum = 0.0;
  for (size_t i = 0; i < length; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(length));
    window_sum += window[i];
  }
  // The bin range of each row: its edges in bins of the transform.
  const double bin_hz = static_cast<double>(sample_rate) / static_cast<double>(length);
  std::vector<double> edges(static_cast<size_t>(s.rows) + 1);
  for (int32_t r = 0; r <= s.rows; ++r) {
    // Dividing by bin_hz turns hertz into fractional bins. At 44100 Hz a bin is about 10.77 Hz
    // wide, so an edge at 20 Hz lies at 1.86.
    edges[static_cast<size_t>(r)] =
        low_hz * std::pow(s.high_hz / low_hz, r / static_cast<double>(s.rows)) / bin_hz;
  }

  std::vector<std::complex<double>> frame(length);
  std::vector<double> magnitude(length / 2 + 1);
  for (int32_t c = 0; c < s.columns; ++c) {
    const double centre = (c + 0.5) / s.columns * static_cast<double>(samples.size());
    // Near the start and the end the window reaches past the sound. Those places count as silence,
    // so the outermost columns can read lower.
    const auto first = static_cast<int64_t>(centre) - static_cast<int64_t>(length / 2);
    for (size_t i = 0; i < length; ++i) {
      const int64_t at = first + static_cast<int64_t>(i);
      const double x = at >= 0 && at < static_cast<int64_t>(samples.size())
                           ? samples[static_cast<size_t>(at)]
                           : 0.0;
      frame[i] = x * window[i];
    }
    complex_transform(frame);
    // A sine of amplitude a peaks at a * window_sum / 2 in its bin.
    for (size_t k = 0; k < magnitude.size(); ++k)
      magnitude[k] = 2.0 * std::abs(frame[k]) / window_sum;
    for (int32_t r = 0; r < s.rows; ++r) {
      const double from = edges[static_cast<size_t>(r)];
      const double to = edges[static_cast<size_t>(r) + 1];
      double level = 0.0;
      const auto lo = static_cast<size_t>(std::ceil(from));
      const auto hi = std::min(magnitude.size() - 1, static_cast<size_t>(std::floor(to)));
      // Whole bins inside the band exist only if lo does not pass hi. Edges 3.2 and 5.1 give bins
      // 4 and 5, and the stronger one counts; edges 3.2 and 3.8 give lo 4 and hi 3, so the level
      // is read at 3.5, halfway between bins 3 and 4.
      if (lo <= hi) {
        level = *std::max_element(magnitude.begin() + static_cast<std::ptrdiff_t>(lo),
                                  magnitude.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
      } else {
        // A band within one bin: between its two neighbours.
        const double middle = std::min((from + to) / 2, static_cast<double>(magnitude.size() - 1));
        const auto k = static_cast<size_t>(middle);
        const double f = middle - static_cast<double>(k);
        level =
            magnitude[k] + f * (magnitude[std::min(k + 1, magnitude.size() - 1)] - magnitude[k]);
      }
      // Zero has no logarithm, so digital silence takes the floor directly.
      const double db = level > 0.0 ? 20.0 * std::log10(level) : kFloorDb;
      s.level_db[static_cast<size_t>(r) * static_cast<size_t>(s.columns) + static_cast<size_t>(c)] =
          std::max(kFloorDb, static_cast<float>(db));
    }
  }
  return s;
}
