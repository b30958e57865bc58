// The frequency of a rendered tone, for tests that check what pitch is heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// From rising zero crossings after sample `from`, interpolated between samples.
inline double measured_frequency(const std::vector<float>& audio, size_t from,
                                 int32_t sample_rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = from + 1; i < audio.size(); ++i) {
    if (audio[i - 1] < 0.0f && audio[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + audio[i - 1] / (audio[i - 1] - audio[i]);
      if (first < 0.0)
        first = at;
      else
        ++crossings;
      last = at;
    }
  }
  return crossings * sample_rate / (last - first);
}
