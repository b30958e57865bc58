// Double-precision reference transforms on the packed spectrum layout, by direct summation.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

using Packed = std::array<double, 256>;

// Angle of bin k at sample n, reduced exactly before the trigonometry.
inline double bin_angle(int k, int n) {
  return 2.0 * std::numbers::pi * static_cast<double>((k * n) % 256) / 256.0;
}

// R_k at slot k (k = 0..128), S_k = sum x[n] sin(...) at slot 128 + k (k = 1..127).
template <typename T>
Packed naive_forward(const T* x) {
  Packed out{};
  for (int k = 0; k <= 128; ++k) {
    double re = 0.0;
    double im = 0.0;
    for (int n = 0; n < 256; ++n) {
      re += static_cast<double>(x[n]) * std::cos(bin_angle(k, n));
      im += static_cast<double>(x[n]) * std::sin(bin_angle(k, n));
    }
    out[static_cast<size_t>(k)] = re;
    if (k >= 1 && k <= 127) out[static_cast<size_t>(128 + k)] = im;
  }
  return out;
}

// y[n] = R_0 + (-1)^n R_128 + 2 sum_{k=1..127} (R_k cos + S_k sin), unscaled.
template <typename T>
Packed naive_inverse(const T* spectrum) {
  Packed y{};
  for (int n = 0; n < 256; ++n) {
    double v = static_cast<double>(spectrum[0]) + (n % 2 == 0 ? 1.0 : -1.0) * spectrum[128];
    for (int k = 1; k <= 127; ++k) {
      v += 2.0 * (spectrum[k] * std::cos(bin_angle(k, n)) +
                  spectrum[128 + k] * std::sin(bin_angle(k, n)));
    }
    y[static_cast<size_t>(n)] = v;
  }
  return y;
}
