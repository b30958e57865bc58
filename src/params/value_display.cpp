// Display texts of parameter values: times in ms, levels in dB, pitches in semitones.
#include "params/value_display.h"

// The texts take log10 and log2 from the platform's maths library. Nothing rendered
// reads a text, so the last bits they may differ by between builds never reach the sound.
#include <cmath>
#include <cstdio>

#include "params/parameters.h"

char value_text[kValueTextSize];

namespace {

const char* format(const char* pattern, double number) {
  std::snprintf(value_text, sizeof value_text, pattern, number);
  return value_text;
}

}  // namespace

const char* describe_value(const Parameter& param, int32_t value) {
  const ValueDisplay& display = param.display;
  switch (display.style) {
    case ValueDisplay::Style::kNone: return nullptr;
    case ValueDisplay::Style::kNumber: return format(display.format, display.number(value));
    case ValueDisplay::Style::kDecibels:
      if (value == 0) return "-inf";
      return format(display.format, 20.0 * std::log10(display.number(value)));
    case ValueDisplay::Style::kNames:
      // No text is defined for values without a name.
      if (value < 0 || value >= static_cast<int32_t>(display.names.size())) return "--";
      return display.names[static_cast<std::size_t>(value)];
  }
  return nullptr;
}

const char* describe_parameter_value(uint32_t index, int32_t value) {
  if (index >= static_cast<uint32_t>(kParamCount)) return nullptr;
  return describe_value(parameter(static_cast<int32_t>(index)), value);
}
