// Measuring rendered sound in tests: the power at a frequency, the strongest frequency, levels and
// offsets.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// Power of one frequency in a stretch of samples (Goertzel).
inline double power_at(const std::vector<float>& x, size_t begin, size_t end, double frequency,
                       double rate) {
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency of greatest power between low and high: for a steady note over a second
// or more, its pitch to within a few hundredths of a hertz. A scan in steps of 0.25 Hz
// finds the peak's main lobe (about 2 Hz wide for a second), one in steps of 0.01 Hz
// around it the peak.
inline double strongest_frequency(const std::vector<float>& x, size_t begin, size_t end, double low,
                                  double high, double rate) {
  auto scan = [&](double from, double to, double step) {
    double best = from, best_power = 0.0;
    for (double f = from; f <= to; f += step) {
      const double p = power_at(x, begin, end, f, rate);
      if (p > best_power) {
        best_power = p;
        best = f;
      }
    }
    return best;
  };
  const double coarse = scan(low, high, 0.25);
  return scan(coarse - 0.3, coarse + 0.3, 0.01);
}

inline double rms(const std::vector<float>& x, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += double{x[i]} * x[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

inline double mean(const std::vector<float>& x, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += x[i];
  return sum / static_cast<double>(end - begin);
}

// The DC offset of a stretch as a part of its AC level: |mean| / RMS about the mean.
inline double dc_to_ac(const std::vector<float>& x, size_t begin, size_t end) {
  const double m = mean(x, begin, end);
  double ac = 0.0;
  for (size_t i = begin; i < end; ++i) ac += (x[i] - m) * (x[i] - m);
  return std::fabs(m) / std::sqrt(ac / static_cast<double>(end - begin));
}
