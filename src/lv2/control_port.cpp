// The units and curves of the control ports, taken from the engine's own conversions.
#include "lv2/control_port.h"

#include <cctype>
#include <cmath>

#include "lv2/units/units.h"
#include "params/envelope_time.h"
#include "params/filter_settings.h"
#include "params/oscillator_settings.h"
#include "params/param_index.h"
#include "plugin/parameter_table.h"

namespace {

constexpr ScalePoint kOscillatorModes[] = {{"Ramp", 0}, {"Pulse", 1}};
constexpr ScalePoint kFilterModes[] = {{"Lowpass", 0}, {"Bandpass", 1}, {"Highpass", 2}};

PortCurve curve_of(int32_t param) {
  switch (static_cast<ParamIndex>(param)) {
    case kOsc1Mode: case kOsc2Mode: case kFilter1Mode:
      return PortCurve::Choice;
    case kOsc1Shift: case kOsc2Shift:
      return PortCurve::Harmonic;
    case kOsc1Pitch: case kOsc2Pitch: case kOsc2DblPitch:
      return PortCurve::Semitones;
    case kOsc1Attack: case kOsc1Decay: case kOsc1Release:
    case kOsc2Attack: case kOsc2Decay: case kOsc2Release:
    case kFilterAttack: case kFilterDecay: case kFilterRelease:
    case kAttack: case kDecay: case kRelease:
      return PortCurve::Milliseconds;
    case kOsc1Sustain: case kOsc2Sustain: case kFilterSustain: case kSustain:
      return PortCurve::Level;
    case kOsc1Mix: case kOsc2Double: case kOsc2Mix:
      return PortCurve::Gain;
    case kOsc2DblPitchLin:
      return PortCurve::DetuneHz;
    case kFilter1Cut:
      return PortCurve::CutoffHz;
    case kFilter1Envelope:
      return PortCurve::Depth;
    case kFilter1KeyTrack:
      return PortCurve::KeyTrack;
    default:
      return PortCurve::Fraction;  // shape, strength, width and the filter's emphasis
  }
}

const char* unit_of(PortCurve curve) {
  switch (curve) {
    case PortCurve::Semitones: return LV2_UNITS__semitone12TET;
    case PortCurve::Milliseconds: return LV2_UNITS__ms;
    case PortCurve::DetuneHz: case PortCurve::CutoffHz: return LV2_UNITS__hz;
    case PortCurve::Level: case PortCurve::Gain: case PortCurve::Depth:
    case PortCurve::KeyTrack: return LV2_UNITS__coef;
    default: return nullptr;
  }
}

// The filter's base cutoff of a word in Hz: the engine's curve at one sample per second
// gives cycles per second.
double cutoff_hz(int32_t word) {
  FilterSettings settings;
  const uint8_t group[9] = {static_cast<uint8_t>(word & 0xff), static_cast<uint8_t>(word >> 8),
                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  decode_filter_params(settings, group, 1.0);
  return settings.cutoff.target;
}

// Words of a name in mixed case, split before each capital that follows a small letter or digit.
std::string split_name(std::string_view name, char separator, bool lower) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto before = i > 0 ? static_cast<unsigned char>(name[i - 1]) : '\0';
    if (std::isupper(c) && (std::islower(before) || std::isdigit(before))) out += separator;
    out += lower ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  }
  return out;
}

}  // namespace

ControlPort control_port(int32_t param) {
  ControlPort port;
  port.param = param;
  port.curve = curve_of(param);
  port.unit_uri = unit_of(port.curve);
  port.logarithmic = port.curve == PortCurve::Milliseconds || port.curve == PortCurve::CutoffHz;
  if (port.curve == PortCurve::Choice) {
    if (param == kFilter1Mode) {
      port.scale_points = kFilterModes;
    } else {
      port.scale_points = kOscillatorModes;
    }
  }
  return port;
}

double port_value(const ControlPort& port, int32_t raw) {
  const double v = raw;
  // The centred curves subtract on the integer, as the engine does.
  const double centred = static_cast<double>(raw - 16384);
  switch (port.curve) {
    case PortCurve::Choice: return v;
    case PortCurve::Fraction: return v / 32767.0;
    case PortCurve::Harmonic: return v * 15.0 / 32767.0 + 1.0;
    case PortCurve::Semitones: return 12.0 * std::log2(pitch_ratio(v / 32768.0));
    case PortCurve::Milliseconds: return envelope_segment_ms(raw);
    case PortCurve::Level: return v / 127.0;
    case PortCurve::Gain: return v / 32768.0;
    case PortCurve::DetuneHz: return centred * (20.0 / 16384.0);
    case PortCurve::CutoffHz: return cutoff_hz(raw);
    case PortCurve::Depth: return centred / 4096.0;
    case PortCurve::KeyTrack: return centred / 8192.0;
  }
  return v;
}

int32_t raw_value(const ControlPort& port, double value) {
  const ParameterInfo& info = kParameters[port.param];
  if (std::isnan(value)) return info.default_value;
  int32_t low = info.min_value;
  int32_t high = info.max_value;
  if (!(value > port_value(port, low))) return low;
  if (!(value < port_value(port, high))) return high;
  // Bisection for the first raw value at or above `value`: port_value(low) < value <=
  // port_value(high) holds throughout.
  while (high - low > 1) {
    const int32_t middle = low + (high - low) / 2;
    if (port_value(port, middle) < value) {
      low = middle;
    } else {
      high = middle;
    }
  }
  const double below = port_value(port, low);
  const double above = port_value(port, high);
  // Halfway values go up.
  if (port.logarithmic) return value / below < above / value ? low : high;
  return value - below < above - value ? low : high;
}

std::string port_symbol(std::string_view name) { return split_name(name, '_', true); }

std::string port_label(std::string_view name) { return split_name(name, ' ', false); }
