// Parameter values as people write them: raw integers, choice names, or numbers in units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/parameter_layout.h"
#include "params/parameter.h"

// A raw value read from a written one, or what is wrong with the text (without a place:
// the caller knows where the text stood).
struct ValueReading {
  int32_t raw = 0;
  std::string problem;  // empty when the reading succeeded
  bool ok() const { return problem.empty(); }
};

// The raw value a written value stands for, for a global parameter of the loaded machine:
// - an integer ("16000"): the raw value itself, within the machine's range;
// - a choice name ("Bandpass", "Pulse"), for parameters with named choices;
// - a number followed by the parameter's unit symbol, with or without a blank ("1200Hz",
//   "-6 dB", "+3.5st", "250ms", "2.5harmonic"); gains are written in decibels;
// - a number with a decimal point or exponent ("0.5", "+1.25"), for parameters counted
//   in plain numbers (fractions, factors).
// Values in units go to the nearest raw value on the parameter's own curve; a value
// beyond either end is refused, with the range in the unit. Values in units need the
// parameter's curve, so they are refused for a machine whose parameter of this name is
// not the one the parameter model describes.
ValueReading read_parameter_value(const ParameterDescriptor& param, std::string_view written);

// The parameter model's descriptor of a loaded machine's parameter: same name, same range.
// Null for any other machine's parameter.
const Parameter* model_of(const ParameterDescriptor& param);

// The shortest text in the parameter's unit that reads back as exactly `raw`, written with
// a blank before the unit ("1200 Hz", "-6.0206 dB", "Bandpass", "0.5", "-inf dB"). The text
// of either end of the range lies within the range ("27702.5 ms", not the "30000 ms" that
// would read back as the end as well). The raw value itself for a parameter without a curve.
std::string written_value(const Parameter& param, int32_t raw);

// Whether files keep the parameter's values as written_value gives them, in its unit or by
// choice name, rather than as bare raw numbers.
bool written_in_units(const Parameter& param);

// The range of a parameter as people write it: "30Hz..17000Hz (raw 0..32767)", or the
// raw range alone for parameters without units.
std::string written_range(const ParameterDescriptor& param);
