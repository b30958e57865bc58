// A global parameter as a control port: its descriptor's physical unit as an LV2 unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "params/parameter.h"

// The port value is the parameter's physical value (its descriptor's conversions both
// ways), so that a port speaks the same unit as the machine's other front ends.
struct ControlPort {
  int32_t param = 0;  // index among the global parameters, also the parameter table's
  const Parameter* descriptor = nullptr;
  const char* unit_uri = nullptr;  // an LV2 unit, or null for plain numbers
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
