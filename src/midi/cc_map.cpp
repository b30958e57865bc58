// Controller maps.
#include "midi/cc_map.h"

#include <utility>

// Builds the default controller table and turns a controller value into a raw value.
// default_cc_map copies each range that `find` returns into a CcMapping, and value() later
// interpolates between its two ends in integers alone.
int32_t CcMapping::value(uint8_t controller_value) const {
  const int64_t span = int64_t{high} - low;
  // Over 0..32767, controller value 64 gives 2097088; adding 63 and dividing by 127 makes 16513.
  const int64_t scaled = int64_t{controller_value} * span;
  // Rounded to the nearest raw value, halves away from zero.
  const int64_t step = scaled >= 0 ? (scaled + 63) / 127 : -((-scaled + 63) / 127);
  return static_cast<int32_t>(low + step);
}

CcMap default_cc_map(
    const std::function<std::optional<ControlledParameter>(std::string_view name)>& find) {
  constexpr std::pair<int, std::string_view> kDefaults[] = {
      {1, "Osc1Shape"}, {71, "Filter1Emph"}, {72, "Release"},
      {73, "Attack"},   {74, "Filter1Cut"},  {75, "Decay"},
  };
  CcMap map;
  for (const auto& [controller, name] : kDefaults) {
    if (const std::optional<ControlledParameter> p = find(name)) {
      map[static_cast<size_t>(controller)] = CcMapping{p->param, p->min_value, p->max_value};
    }
  }
  return map;
}
