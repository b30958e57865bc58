// Controller maps of a loaded machine, and reading them from JSON.
#include "host/cc_map.h"

#include <charconv>

#include "host/json_object.h"
#include "host/song.h"

// Builds controller maps whose entries hold the index of a global parameter and the values at the
// two ends of the controller's travel. The default map is made by the overload that takes a lookup
// function; here that lookup searches the machine's layout and answers nothing for a name it
// lacks. A map read from JSON finds its names in the same layout, but there an unknown name is an
// error. Reading stops at the first problem and answers a diagnostic, never a partly filled map.
CcMap default_cc_map(const ParameterLayout& layout) {
  return default_cc_map([&](std::string_view name) -> std::optional<ControlledParameter> {
    const ParameterDescriptor* p = layout.find_global(name);
    if (p == nullptr) return std::nullopt;
    return ControlledParameter{static_cast<int32_t>(p - layout.globals().data()), p->min_value,
                               p->max_value};
  });
}

Outcome<CcMap> parse_cc_map(std::string_view text, std::string_view source,
                            const ParameterLayout& layout) {
  if (text.size() > kMaxInputBytes) return diagnostic_in(source, "the map is too large");
  auto object = parse_json_object(text, source);
  if (!object) return object.error();
  try {
    // Starts without the default map's entries, so a controller the text leaves out stays as CcMap
    // constructs it.
    CcMap map;
    for (const auto& [key, entry] : object.value().items()) {
      // A named reference, since clang 14 cannot capture a structured binding.
      const std::string& key_text = key;
      // Places the message at the controller's key, even when the trouble lies in a field of its
      // entry.
      auto fail = [&](std::string message) {
        return diagnostic_at_key(text, source, key_text, std::move(message));
      };
      int controller = -1;
      // The number must use up the whole key: "74x" stops at the x and is refused, and so is "+7",
      // since from_chars takes no plus sign. "07" reads as 7.
      const auto result = std::from_chars(key.data(), key.data() + key.size(), controller);
      if (key.empty() || result.ec != std::errc() || result.ptr != key.data() + key.size() ||
          controller < 0 || controller > 127) {
        return fail("expected a controller number 0..127 as the key, found \"" + key + "\"");
      }
      std::string name;
      // These point into the parsed object, which outlives the loop; null means the field was not
      // given.
      const nlohmann::json* low = nullptr;
      const nlohmann::json* high = nullptr;
      if (entry.is_string()) {
        name = entry.get<std::string>();
      } else if (entry.is_object()) {
        for (const auto& [field, value] : entry.items()) {
          // A "parameter" that is not a string falls through to the last branch and is reported
          // like an unknown field.
          if (field == "parameter" && value.is_string()) {
            name = value.get<std::string>();
          } else if (field == "min") {
            low = &value;
          } else if (field == "max") {
            high = &value;
          } else {
            return fail("controller " + key +
                        ": expected the fields \"parameter\" (a name), "
                        "\"min\" and \"max\", found \"" +
                        field + "\"");
          }
        }
        if (name.empty()) return fail("controller " + key + " names no \"parameter\"");
      } else {
        return fail("controller " + key +
                    ": expected a parameter name or an object "
                    "{\"parameter\": ..., \"min\": ..., \"max\": ...}");
      }
      const ParameterDescriptor* p = layout.find_global(name);
      if (p == nullptr)
        return fail("controller " + key + ": " + layout.unknown_global_message(name));
      // The index is the distance from the first global, so p must point into that same array.
      // Without "min" and "max" the controller spans the parameter's whole range.
      CcMapping mapping{static_cast<int32_t>(p - layout.globals().data()), p->min_value,
                        p->max_value};
      // Each bound is checked only against the parameter's range, not against the other, so "min"
      // may lie above "max".
      for (auto [bound, target] : {std::pair{low, &mapping.low}, std::pair{high, &mapping.high}}) {
        if (bound == nullptr) continue;
        // The type test must come first, as json_integer expects an integer; 20.0 counts as a
        // float and is refused. The range is tested on 64 bits, before the narrowing to int32_t
        // below could turn a huge number into a plausible one.
        if (!bound->is_number_integer() || !p->in_range(json_integer(*bound))) {
          return fail("controller " + key + ": " + p->name + " takes " +
                      std::to_string(p->min_value) + ".." + std::to_string(p->max_value) +
                      ", found " + bound->dump());
        }
        *target = bound->get<int32_t>();
      }
      map[static_cast<size_t>(controller)] = mapping;
    }
    return map;
  } catch (const std::exception& e) {
    // Catches what the JSON library and the allocations above throw, so callers see these as
    // diagnostics too.
    return diagnostic_in(source, std::string("cannot read the controller map: ") + e.what());
  }
}
