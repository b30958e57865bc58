// Resonant state-variable filter with low-, band- and high-pass outputs and a saturated band state.
#include "voice/multimode_filter.h"

#include <algorithm>
#include <cmath>

#include "maths/maths.h"
#include "maths/tan_pi.h"

namespace {

constexpr double kKeyCentre = 440.0;           // Hz at which key tracking is neutral
constexpr double kInputScale = 1.0 / 65536.0;  // table units to the filter's scale
constexpr double kOutputScale = 65536.0;

// A state clamped to +-10; NaN goes to -10 (fmax answers its other operand).
double bound(double state) {
  return std::fmin(std::fmax(state, -MultimodeFilter::kStateBound), MultimodeFilter::kStateBound);
}

}  // namespace

void MultimodeFilter::start_note(double note_frequency, double sample_rate) {
  key_frequency_ = note_frequency;
  max_cutoff_ = std::min(kTopCutoffHz / sample_rate, kTopCutoff);
}

void MultimodeFilter::update_key_factor(double key_track) const {
  key_factor_ = maths::pow(key_frequency_ / kKeyCentre, key_track);
  key_track_seen_ = key_track;
  key_frequency_seen_ = key_frequency_;
}

double MultimodeFilter::cutoff_for(float env) const {
  const double base = base_cutoff();
  const double depth = settings_.env_amount.current * env;
  if (depth != depth_seen_) {
    env_factor_ = maths::exp(depth);
    depth_seen_ = depth;
  }
  return bounded_cutoff(base * env_factor_, max_cutoff_);
}

double MultimodeFilter::coefficient(float env) const {
  const double f = cutoff_for(env);
  if (f != cutoff_seen_) {
    g_ = maths::tan_pi(f);  // pre-warped: the analogue cutoff lands on f after the bilinear map
    cutoff_seen_ = f;
  }
  return g_;
}

void MultimodeFilter::process_block(float* block, int32_t count, float env) {
  const double g = coefficient(env);
  const double q = settings_.emphasis.current;
  const double qg = q + g;
  const double two_qg = 2.0 * qg;
  const double denominator = 1.0 + g * qg;

  double prev = prev_input_;
  double band = band_;
  double low = low_;
  for (int32_t i = 0; i < count; ++i) {
    // Trapezoidal integration of the two integrators; high-pass is x - q * band - low.
    const double x = block[i] * kInputScale;
    const double v = band + g * (x + prev - two_qg * band - 2.0 * low) / denominator;
    const double l = low + g * (v + band);
    low_out_[i] = static_cast<float>(kOutputScale * l);
    band_out_[i] = static_cast<float>(kOutputScale * v);
    high_out_[i] = static_cast<float>(kOutputScale * (x - q * v - l));
    // Soft saturation of the stored band state, by a term proportional to g.
    band = v - g * (v * v * v + v * v / 2.0);
    low = l;
    prev = x;
    // Far past its clamp a state only grows, through the cubic term, until it overflows
    // and turns NaN; it is put back on the clamp at once. The branch never fires while
    // the filter is in its working range, so the arithmetic there is untouched.
    if (!(std::fabs(band) <= kRunawayBound && std::fabs(low) <= kRunawayBound)) {
      band = bound(band);
      low = bound(low);
    }
  }

  const float* chosen = nullptr;
  switch (settings_.mode) {
    case 0: chosen = low_out_; break;
    case 1: chosen = band_out_; break;
    case 2: chosen = high_out_; break;
    default: break;  // any other mode passes the block unfiltered; the states still move
  }
  if (chosen != nullptr) std::copy(chosen, chosen + count, block);

  // Hard bounds keep a self-oscillating filter finite.
  band = bound(band);
  low = bound(low);
  // Tiny states become a small positive constant, whatever their sign, so they never
  // decay into denormals.
  if (std::fabs(prev) < kDenormalGuard) prev = kDenormalGuard;
  if (std::fabs(band) < kDenormalGuard) band = kDenormalGuard;
  if (std::fabs(low) < kDenormalGuard) low = kDenormalGuard;
  prev_input_ = prev;
  band_ = band;
  low_ = low;
}

std::complex<double> MultimodeFilter::response(double frequency, double cutoff) const {
  const double g = maths::tan_pi(cutoff);  // as process_block pre-warps it
  const double q = settings_.emphasis.current;
  const double d = 1.0 + g * (q + g);
  // u is one sample's delay. With the band state b = v, the update gives
  // V (1 - u) = g/d (X (1 + u) - 2 (q + g) u V - 2 u L) and L (1 - u) = g V (1 + u);
  // solved with both sides times (1 - u), so that DC needs no division by zero.
  const std::complex<double> u = std::polar(1.0, -2.0 * kPi * frequency);
  const std::complex<double> rise = 1.0 - u;
  const std::complex<double> sum = 1.0 + u;
  const std::complex<double> denominator =
      rise * rise + (2.0 * g * (q + g) / d) * u * rise + (2.0 * g * g / d) * u * sum;
  const std::complex<double> band = (g / d) * sum * rise / denominator;
  const std::complex<double> low = (g * g / d) * sum * sum / denominator;
  switch (settings_.mode) {
    case 0: return low;
    case 1: return band;
    case 2: return 1.0 - q * band - low;
    default: return 1.0;
  }
}
