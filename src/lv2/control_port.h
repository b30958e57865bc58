// A global parameter as a control port: the unit it speaks and the curve to and from raw values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How a port value relates to the raw value of its parameter. Every curve rises with
// the raw value, so the raw value nearest a port value is found by bisection.
enum class PortCurve : uint8_t {
  Choice,        // the raw value itself, an integer named by scale points
  Fraction,      // raw / 32767, as the value display shows shape and filter values
  Harmonic,      // 1 + 15 raw / 32767: the shift counted from the fundamental
  Semitones,     // 12 log2 pitch_ratio(raw / 32768), -12..+12
  Milliseconds,  // the envelope segment time, 0.1 ms .. 27.7 s, exponential in the byte
  Level,         // raw / 127, the envelope's sustain level
  Gain,          // raw / 32768, the mix and double level factors
  DetuneHz,      // (raw - 16384) x 20 / 16384, the linear detune
  CutoffHz,      // the filter's base cutoff, 30 Hz .. 17 kHz, exponential in the word
  Depth,         // (raw - 16384) / 4096, the filter envelope's exponent factor
  KeyTrack,      // (raw - 16384) / 8192, the key-tracking exponent
};

struct ScalePoint {
  const char* label;
  int32_t value;
};

struct ControlPort {
  int32_t param = 0;  // index among the global parameters, also the parameter table's
  PortCurve curve = PortCurve::Choice;
  const char* unit_uri = nullptr;  // an LV2 unit, or null for plain numbers
  bool logarithmic = false;        // the curve is exponential: hosts should show it on a log scale
  std::span<const ScalePoint> scale_points;  // Choice ports only
};

// The port of global parameter `param` (0..37).
ControlPort control_port(int32_t param);

// The port value of a raw value, in the port's unit.
double port_value(const ControlPort& port, int32_t raw);
// The raw value within the parameter's range whose port value lies nearest to `value`,
// measured on the port's own scale (logarithmic ports by ratio). Values beyond the ends
// give the ends; NaN gives the parameter's default.
int32_t raw_value(const ControlPort& port, double value);

// The port's stable symbol and its label, both from the parameter name: "Osc2DblPitch"
// gives "osc2_dbl_pitch" and "Osc2 Dbl Pitch".
std::string port_symbol(std::string_view name);
std::string port_label(std::string_view name);
