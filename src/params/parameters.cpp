// Finding parameters by name and position.
#include "params/parameters.h"

// Scans the table for a name, and turns an entry's address back into its index.
const Parameter* find_parameter(std::string_view name) {
  for (const Parameter& p : kParameterList) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// `param` must be the table's own element, not a copy.
int32_t parameter_index(const Parameter& param) {
  return static_cast<int32_t>(&param - kParameterList.data());
}
