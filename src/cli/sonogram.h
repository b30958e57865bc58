// The spectrogram of a render: levels in dBFS over time and a logarithmic frequency axis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Sonogram {
  int32_t columns = 0;          // time steps, left to right
  int32_t rows = 0;             // frequency steps, bottom to top
  double seconds = 0.0;         // the sound's length
  double low_hz = 0.0;          // the frequency of the bottom row's lower edge
  double high_hz = 0.0;         // and of the top row's upper edge; rows rise by equal ratios
  std::vector<float> level_db;  // dBFS, row by row from the bottom, columns left to right
  float at(int32_t column, int32_t row) const {
    return level_db[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                    static_cast<size_t>(column)];
  }
};

// Hann-windowed transforms about 90 ms long, one centred on each column; a row shows the
// strongest bin within its band, or between bins where the band is narrower than one.
// A sine of amplitude 1.0 (full scale) reads 0 dBFS at its frequency.
Sonogram compute_sonogram(const std::vector<float>& samples, int32_t sample_rate, int32_t columns,
                          int32_t rows, double low_hz);
