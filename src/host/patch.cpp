// Reading patches.
#include "host/patch.h"

#include <charconv>
#include <new>

#include "host/json_object.h"
#include "host/parameter_value.h"

namespace {

int32_t global_index(const ParameterLayout& layout, const ParameterDescriptor* p) {
  return static_cast<int32_t>(p - layout.globals().data());
}

std::string range_text(const ParameterDescriptor& p) {
  return std::to_string(p.min_value) + ".." + std::to_string(p.max_value);
}

}  // namespace

Outcome<std::vector<ParameterChange>> parse_patch(std::string_view text, std::string_view source,
                                                  const ParameterLayout& layout) {
  if (text.size() > kMaxInputBytes) return diagnostic_in(source, "the patch is too large");
  auto object = parse_json_object(text, source);
  if (!object) return object.error();
  try {
    std::vector<ParameterChange> values;
    for (const auto& [name, value] : object.value().items()) {
      const ParameterDescriptor* p = layout.find_global(name);
      if (p == nullptr) {
        return diagnostic_at_key(text, source, name, layout.unknown_global_message(name));
      }
      if (!value.is_number_integer()) {
        return diagnostic_at_key(text, source, name,
                                 p->name + " takes an integer " + range_text(*p) + ", found " +
                                     value.dump());
      }
      const int64_t v = json_integer(value);
      if (!p->in_range(v)) {
        return diagnostic_at_key(text, source, name,
                                 p->name + " takes " + range_text(*p) + ", found " + value.dump());
      }
      values.push_back({global_index(layout, p), static_cast<int32_t>(v)});
    }
    return values;
  } catch (const std::exception& e) {
    return diagnostic_in(source, std::string("cannot read the patch: ") + e.what());
  }
}

Outcome<ParameterChange> parse_assignment(std::string_view text, std::string_view source,
                                          const ParameterLayout& layout) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    return diagnostic_in(source, "expected NAME=VALUE such as Filter1Cut=12000 or "
                                 "Filter1Cut=1200Hz, found '" + std::string(text) + "'");
  }
  const std::string_view name = text.substr(0, eq);
  const ParameterDescriptor* p = layout.find_global(name);
  if (p == nullptr) return diagnostic_in(source, layout.unknown_global_message(name));
  const ValueReading value = read_parameter_value(*p, text.substr(eq + 1));
  if (!value.ok()) return diagnostic_in(source, value.problem);
  return ParameterChange{global_index(layout, p), value.raw};
}
