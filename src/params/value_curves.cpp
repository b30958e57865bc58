// The curves from a raw parameter value to the quantities it stands for.
#include "params/value_curves.h"

#include <algorithm>
#include <cmath>

#include "params/oscillator_settings.h"

namespace {

constexpr double kWordFull = 32767.0;
constexpr double kWordScale = 1.0 / 32768.0;
constexpr double kDetuneHzPerStep = 20.0 / 16384.0;

// Offset from the centre of a centred word, on the integer; 64 bits so that no value
// can overflow.
double centred(int32_t raw) { return static_cast<double>(static_cast<int64_t>(raw) - 16384); }

}  // namespace

double raw_number(int32_t raw) { return raw; }

double fraction_of_word(int32_t raw) { return raw / kWordFull; }

double normalised_word(int32_t raw) { return raw * kWordScale; }

double shape_value(int32_t raw) { return std::clamp<int32_t>(static_cast<int16_t>(raw), 0, 32767); }

double harmonic_of_shift(int32_t raw) { return raw * 15.0 / kWordFull + 1.0; }

double pitch_semitones(int32_t raw) { return 12.0 * std::log2(pitch_ratio(raw / 32768.0)); }

double level_of_byte(int32_t raw) { return raw / 127.0; }

double detune_hz(int32_t raw) { return centred(raw) * kDetuneHzPerStep; }

double envelope_depth(int32_t raw) { return centred(raw) / 4096.0; }

double key_track_exponent(int32_t raw) { return centred(raw) / 8192.0; }
