// Which MIDI controller moves which global parameter, and over which raw values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// A global parameter as a controller sees it: its index among the globals, whichever
// table it comes from, and its raw range.
struct ControlledParameter {
  int32_t param = 0;
  int32_t min_value = 0;
  int32_t max_value = 0;
};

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
// Decay, each over the parameter's whole range. `find` gives the global parameter of a
// name; those it does not know are skipped.
CcMap default_cc_map(
    const std::function<std::optional<ControlledParameter>(std::string_view name)>& find);
