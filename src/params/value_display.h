// The display text of a raw parameter value, in the unit the value has in the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/parameter.h"

// Every computed text lands here; it is shared by all instances of the library and
// valid until the next call. 16 bytes hold every in-range text (the longest is
// "27702.546 ms"); anything longer is cut.
inline constexpr std::size_t kValueTextSize = 16;
extern char value_text[kValueTextSize];

// A constant text, `value_text`, or null for the track parameters.
const char* describe_value(const Parameter& param, int32_t value);
// The same by the parameter's index in the table; null for unknown indexes.
const char* describe_parameter_value(uint32_t index, int32_t value);
