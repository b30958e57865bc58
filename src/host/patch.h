// Patches: raw parameter values by name, from JSON or from NAME=VALUE arguments.
#pragma once

#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "host/song.h"

// A JSON object of global parameter names and raw integer values, such as
// {"Filter1Cut": 12000, "Osc1Mode": 1}. Unknown names and out-of-range values are errors.
Outcome<std::vector<ParameterChange>> parse_patch(std::string_view text, std::string_view source,
                                                  const ParameterLayout& layout);

// One "NAME=VALUE", the value raw or in the parameter's unit, as read_parameter_value
// reads it: "Filter1Cut=12000", "Filter1Cut=1200Hz", "Filter1Mode=Bandpass".
Outcome<ParameterChange> parse_assignment(std::string_view text, std::string_view source,
                                          const ParameterLayout& layout);
