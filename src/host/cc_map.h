// Controller maps for a loaded machine: the default one, or one read from a JSON file.
#pragma once

#include <string_view>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "midi/cc_map.h"

// The default map (see midi/cc_map.h) on the machine's own parameters; those it lacks are
// skipped.
CcMap default_cc_map(const ParameterLayout& layout);

// A JSON object from controller numbers to parameters, replacing the default map:
// {"74": "Filter1Cut", "1": {"parameter": "Osc1Shape", "min": 0, "max": 20000}}.
Outcome<CcMap> parse_cc_map(std::string_view text, std::string_view source,
                            const ParameterLayout& layout);
