// Conversion of the filter group of the global block into new filter targets.
#include "voice/filter_settings.h"

#include <cstdint>

#include "maths/maths.h"

namespace {

constexpr uint16_t kNoWord = 0xffff;  // the host writes 65535 for a word that carries no value
constexpr uint8_t kNoByte = 255;
constexpr double kWordFull = 32767.0;

uint16_t word_at(const uint8_t* group, int index) {
  return static_cast<uint16_t>(group[2 * index] | (group[2 * index + 1] << 8));
}

// 30 Hz at 0 rising exponentially to 17000 Hz at full scale, in cycles per sample.
double cutoff_curve(uint16_t w, double sample_rate) {
  return 30.0 * maths::pow(17000.0 / 30.0, w / kWordFull) / sample_rate;
}

// Damping from about Butterworth (sqrt 2) at 0 down to 0.125 at 90 %, then linearly to
// -0.045 at full scale, past the point of self-oscillation.
double emphasis_curve(uint16_t w) {
  const double c = w / kWordFull;
  // 350 / 81 puts the end of the first segment at exactly 0.125; 2^(0.5 - x) is
  // 1 / 2^(x - 0.5) without a second rounding.
  if (c < 0.9) return maths::exp2(0.5 - c * c * (350.0 / 81.0));
  return 0.125 - (c - 0.9) * 1.7;
}

}  // namespace

void decode_filter_params(FilterSettings& settings, const uint8_t* group, double sample_rate) {
  const uint16_t cut = word_at(group, 0);
  const uint16_t emph = word_at(group, 1);
  const uint16_t envelope = word_at(group, 2);
  const uint16_t key = word_at(group, 3);
  const uint8_t mode = group[8];
  if (cut != kNoWord) settings.cutoff.target = cutoff_curve(cut, sample_rate);
  if (emph != kNoWord) settings.emphasis.target = emphasis_curve(emph);
  // Envelope depth -4 .. just under +4; key tracking exponent -2 .. just under +2.
  if (envelope != kNoWord) settings.env_amount.target = (envelope - 16384) / 4096.0;
  if (key != kNoWord) settings.key_track.target = (key - 16384) / 8192.0;
  if (mode != kNoByte) settings.mode = mode;
}
