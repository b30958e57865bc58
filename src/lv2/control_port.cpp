// The units of the control ports, and their values through the parameters' own conversions.
#include "lv2/control_port.h"

#include <cctype>

#include "lv2/units/units.h"
#include "params/parameters.h"

namespace {

// Levels, depths and exponents are plain factors to a host.
const char* unit_uri_of(Unit unit) {
  switch (unit) {
    case Unit::kSemitones: return LV2_UNITS__semitone12TET;
    case Unit::kMilliseconds: return LV2_UNITS__ms;
    case Unit::kHertz: return LV2_UNITS__hz;
    case Unit::kGain:
    case Unit::kFactor: return LV2_UNITS__coef;
    case Unit::kNone:
    case Unit::kChoice:
    case Unit::kHarmonic: return nullptr;
  }
  return nullptr;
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
  port.descriptor = &parameter(param);
  port.unit_uri = unit_uri_of(port.descriptor->unit);
  return port;
}

double port_value(const ControlPort& port, int32_t raw) {
  return to_physical(*port.descriptor, raw);
}

int32_t raw_value(const ControlPort& port, double value) {
  return nearest_raw(*port.descriptor, value);
}

std::string port_symbol(std::string_view name) { return split_name(name, '_', true); }

std::string port_label(std::string_view name) { return split_name(name, ' ', false); }
