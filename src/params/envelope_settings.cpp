// Conversion of an envelope's four parameter bytes into its shape.
#include "params/envelope_settings.h"

#include <cmath>
#include <cstdint>

#include "maths/maths.h"
#include "params/envelope_time.h"

namespace {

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

double segment_samples(int32_t x, double sample_rate) {
  return envelope_segment_ms(x) * sample_rate * 0.001;
}

void set_attack(EnvelopeSettings& settings, double n) {
  settings.attack_length = whole_samples(n);
  settings.attack_coef = quarter_coefficient(n);
}

void set_decay(EnvelopeSettings& settings, double n) {
  settings.decay_coef = quarter_coefficient(n);
}

void set_release(EnvelopeSettings& settings, double n) {
  settings.release_coef = quarter_coefficient(n);
}

void set_sustain(EnvelopeSettings& settings, double level) {
  settings.sustain = static_cast<float>(level);
}
