// Which MIDI controller moves which global parameter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "host/song.h"

struct CcMapping {
  int32_t param = 0;  // index among the global parameters
  int32_t low = 0;    // the raw value for controller value 0
  int32_t high = 0;   // the raw value for controller value 127
  // The raw value of a controller value 0..127, on a straight line from low to high.
  int32_t value(uint8_t controller_value) const;
};

using CcMap = std::array<std::optional<CcMapping>, 128>;

// CC1 (modulation) -> Osc1Shape, CC71 (resonance) -> Filter1Emph, CC72 (release) ->
// Release, CC73 (attack) -> Attack, CC74 (brightness) -> Filter1Cut, CC75 (decay) ->
// Decay, each over the parameter's whole range. Parameters the machine lacks are skipped.
CcMap default_cc_map(const ParameterLayout& layout);

// A JSON object from controller numbers to parameters, replacing the default map:
// {"74": "Filter1Cut", "1": {"parameter": "Osc1Shape", "min": 0, "max": 20000}}.
Outcome<CcMap> parse_cc_map(std::string_view text, std::string_view source,
                            const ParameterLayout& layout);
