// Reading patches through the host's reader and writing them as the bank's files are written.
#include "web/patch_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "host/parameter_value.h"
#include "host/patch.h"
#include "web/linked_machine.h"

// Turns patch text into a full set of raw values and back; both ways walk the parameter table by
// index, which is also the index into the values array.
Outcome<PatchFile> read_patch_file(std::string_view text, std::string_view source) {
  auto read = read_patch(text, source, linked_layout());
  if (!read) return read.error();
  PatchFile patch;
  patch.name = std::move(read.value().name);
  patch.category = std::move(read.value().category);
  patch.description = std::move(read.value().description);
  // Defaults go in first and the patch's changes over them; if a parameter comes twice, the later
  // change wins.
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    patch.values[static_cast<size_t>(i)] = parameter(i).default_value;
  }
  for (const ParameterChange& c : read.value().values) {
    // An index outside the table is skipped, as it would write beyond the array.
    if (c.param >= 0 && c.param < kGlobalParamCount)
      patch.values[static_cast<size_t>(c.param)] = c.value;
  }
  return patch;
}

std::string write_patch_file(const PatchFile& patch) {
  // ordered_json keeps keys in the order they were added, where plain json would sort them by
  // name.
  nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    const Parameter& p = parameter(i);
    const int32_t raw = std::clamp(patch.values[static_cast<size_t>(i)], p.min_value, p.max_value);
    parameters[p.name] = written_in_units(p) ? nlohmann::ordered_json(written_value(p, raw))
                                             : nlohmann::ordered_json(raw);
  }
  nlohmann::ordered_json json = {{"name", patch.name},
                                 {"category", patch.category},
                                 {"description", patch.description},
                                 {"parameters", std::move(parameters)}};
  // Texts from the page may hold any character; a broken one is replaced, not thrown.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
