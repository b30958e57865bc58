// Conversion of an envelope's four parameter bytes into its shape.
#include "voice/envelope_settings.h"

#include <cmath>
#include <cstdint>

#include "maths/maths.h"
#include "params/envelope_time.h"

namespace {

constexpr uint8_t kNoValue = 255;  // the host writes 255 for a byte that carries no value

// Segment length in samples (not rounded) of a time byte: 0.1 ms at 0 rising
// exponentially to about 25 s at 127.
double segment_samples(uint8_t x, double sample_rate) {
  return envelope_segment_ms(x) * sample_rate * 0.001;
}

// The fraction of the distance covered per sample that leaves a quarter of it after n
// samples: 1 - 4^(-1/n), where 4^(-1/n) = 2^(-2/n) exactly.
float quarter_coefficient(double n) { return static_cast<float>(1.0 - maths::exp2(-2.0 / n)); }

// n rounded up, kept within 0..2^31 - 1 for sample rates the host never gives.
int32_t whole_samples(double n) {
  if (!(n > 0.0)) return 0;
  if (n >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(std::ceil(n));
}

}  // namespace

void decode_envelope_params(EnvelopeSettings& settings, const uint8_t* bytes, double sample_rate) {
  if (bytes[0] != kNoValue) {
    const double n = segment_samples(bytes[0], sample_rate);
    settings.attack_length = whole_samples(n);
    settings.attack_coef = quarter_coefficient(n);
  }
  if (bytes[1] != kNoValue) {
    settings.decay_coef = quarter_coefficient(segment_samples(bytes[1], sample_rate));
  }
  // Divided by 127, so that 127 is full level and 128 slightly above it.
  if (bytes[2] != kNoValue) settings.sustain = static_cast<float>(bytes[2] / 127.0);
  if (bytes[3] != kNoValue) {
    settings.release_coef = quarter_coefficient(segment_samples(bytes[3], sample_rate));
  }
}
