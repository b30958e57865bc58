// 256-point real FFT on the packed spectrum layout: R_0..R_127, R_128, then S_1..S_127.
#pragma once

#include <array>
#include <cstdint>

// For a real x[0..255]: slot k (0..128) holds R_k = sum x[n] cos(2 pi k n / 256) and slot
// 128 + k (1..127) holds S_k = sum x[n] sin(2 pi k n / 256), so sin(2 pi n / 256) gives
// S_1 = +128. S_0 and S_128 vanish for real signals and have no slot. Both directions are
// unscaled: inverse(forward(x)) is 256 x.
struct RealFft {
  static constexpr int32_t kSize = 256;
  static constexpr int32_t kQuarter = 64;

  std::array<float, kSize> work;  // ping-pong buffer of the passes; meaningless between calls
  std::array<int32_t, kQuarter> bit_reverse;  // i with its six bits reversed
  std::array<float, kQuarter> cosine;         // cos(2 pi j / 256), the sines read backwards

  // Fills the tables.
  RealFft();

  // x, X and work must be three distinct arrays; x is only read.
  void forward(const float* x, float* X);
  // X, y and work must be three distinct arrays; X is only read.
  void inverse(const float* X, float* y);
  // Only the samples y[j << level], j < 256 >> level (level 0..7), each exactly as inverse()
  // gives it, for less work; the other slots of y are left meaningless. Level 0 is inverse().
  void inverse_decimated(const float* X, float* y, int32_t level);
  // Scales 256 floats by 1/256 in place.
  static void normalise(float* a);
};
