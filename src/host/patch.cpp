// Reading patches: a bank patch with its metadata, or a plain object of values.
#include "host/patch.h"

#include <new>

#include "host/json_object.h"
#include "host/parameter_value.h"

namespace {

// `p` must point into the vector that `layout.globals()` returns, since the index is its distance
// from the first element. A null pointer or a copied descriptor would give a meaningless index, so
// callers check for null first.
int32_t global_index(const ParameterLayout& layout, const ParameterDescriptor* p) {
  return static_cast<int32_t>(p - layout.globals().data());
}

// The metadata keys of a bank patch, besides "parameters".
constexpr const char* kTextKeys[] = {"name", "category", "description"};

// The values of one JSON object of parameter names.
Outcome<std::vector<ParameterChange>> read_values(const nlohmann::json& object,
                                                  std::string_view text, std::string_view source,
                                                  const ParameterLayout& layout) {
  std::vector<ParameterChange> values;
  // The default nlohmann object is ordered by key, so the changes come out in name order, not in
  // the order of the file. The first bad entry ends the reading, and no partial list is returned.
  for (const auto& [name, value] : object.items()) {
    const ParameterDescriptor* p = layout.find_global(name);
    if (p == nullptr) {
      return diagnostic_at_key(text, source, name, layout.unknown_global_message(name));
    }
    ValueReading reading;
    // The range is checked on the 64-bit value before it is narrowed, so a large integer cannot
    // wrap into the range.
    if (value.is_number_integer()) {
      const int64_t v = json_integer(value);
      reading = p->in_range(v) ? ValueReading{static_cast<int32_t>(v), {}}
                               : ValueReading{0, p->name + " takes " + written_range(*p) +
                                                     ", found " + value.dump()};
    } else if (value.is_string()) {
      reading = read_parameter_value(*p, value.get_ref<const std::string&>());
    } else if (value.is_number()) {
      // A number with a fraction or exponent goes through the text reader, and its dump keeps the
      // decimal point: 12000.0 becomes "12000.0", a number in units and not the raw value 12000.
      // It is therefore refused for a parameter with a unit symbol, while 0.5 can suit a
      // plain-number one.
      reading = read_parameter_value(*p, value.dump());
    } else {
      // Booleans, nulls, arrays and nested objects end here.
      reading.problem = p->name + " takes a raw integer or a text in its unit, " +
                        written_range(*p) + ", found " + value.dump();
    }
    if (!reading.ok()) return diagnostic_at_key(text, source, name, reading.problem);
    values.push_back({global_index(layout, p), reading.raw});
  }
  return values;
}

// ASCII only: each byte of an accented letter in UTF-8 counts as a separator.
bool is_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// A name without ASCII letters or digits gives an empty key.
std::string patch_key(std::string_view name) {
  std::string key;
  bool gap = false;
  for (char c : name) {
    if (!is_alphanumeric(c)) {
      gap = true;
      continue;
    }
    // The hyphen waits for the next letter or digit, so a trailing run writes none, and the
    // empty-key test drops a leading one: " Warm  Saw!" becomes "warm-saw".
    if (gap && !key.empty()) key += '-';
    gap = false;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

Outcome<Patch> read_patch(std::string_view text, std::string_view source,
                          const ParameterLayout& layout) {
  if (text.size() > kMaxInputBytes) return diagnostic_in(source, "the patch is too large");
  auto object = parse_json_object(text, source);
  if (!object) return object.error();
  try {
    const nlohmann::json& json = object.value();
    Patch patch;
    // The presence of "parameters" alone decides which form the object has.
    if (!json.contains("parameters")) {
      // Caught before the values are read, since "name" would otherwise be looked up as a
      // parameter.
      for (const char* key : kTextKeys) {
        if (json.contains(key)) {
          return diagnostic_at_key(text, source, key,
                                   "\"" + std::string(key) +
                                       "\" belongs to a bank patch, which "
                                       "holds its values under \"parameters\"");
        }
      }
      auto values = read_values(json, text, source, layout);
      if (!values) return values.error();
      patch.values = std::move(values.value());
      return patch;
    }
    for (const auto& [key, value] : json.items()) {
      // Null for "parameters" as well, which passes both branches below and is read after the
      // loop. Errors in the metadata are thus reported before errors in the values.
      std::string* field = key == "name"          ? &patch.name
                           : key == "category"    ? &patch.category
                           : key == "description" ? &patch.description
                                                  : nullptr;
      if (field != nullptr) {
        if (!value.is_string()) {
          return diagnostic_at_key(text, source, key,
                                   "\"" + key + "\" takes a text, found " + value.dump());
        }
        *field = value.get<std::string>();
      } else if (key != "parameters") {
        std::string known;
        for (const char* k : kTextKeys) known += std::string("\"") + k + "\", ";
        return diagnostic_at_key(
            text, source, key,
            "unknown key \"" + key + "\": a bank patch holds " + known + "and \"parameters\"");
      }
    }
    const nlohmann::json& parameters = json.at("parameters");
    // `items()` would also walk an array, with its indexes as names, so this check must precede
    // `read_values`.
    if (!parameters.is_object()) {
      return diagnostic_at_key(text, source, "parameters",
                               "\"parameters\" takes an object of parameter names and values, "
                               "found " +
                                   std::string(parameters.type_name()));
    }
    auto values = read_values(parameters, text, source, layout);
    if (!values) return values.error();
    patch.values = std::move(values.value());
    return patch;
  } catch (const std::exception& e) {
    // Exceptions from the JSON library or a failed allocation inside the block become a
    // diagnostic.
    return diagnostic_in(source, std::string("cannot read the patch: ") + e.what());
  }
}

Outcome<std::vector<ParameterChange>> parse_patch(std::string_view text, std::string_view source,
                                                  const ParameterLayout& layout) {
  auto patch = read_patch(text, source, layout);
  if (!patch) return patch.error();
  return std::move(patch.value().values);
}

Outcome<ParameterChange> parse_assignment(std::string_view text, std::string_view source,
                                          const ParameterLayout& layout) {
  // The first equals sign splits the text, so later ones stay in the value. The name is looked up
  // as written, blanks included, while the value is trimmed by its reader.
  const size_t eq = text.find('=');
  // An empty name is refused here. An empty value, as in "Filter1Cut=", passes and is refused by
  // `read_parameter_value` as "found nothing".
  if (eq == std::string_view::npos || eq == 0) {
    return diagnostic_in(source,
                         "expected NAME=VALUE such as Filter1Cut=12000 or "
                         "Filter1Cut=1200Hz, found '" +
                             std::string(text) + "'");
  }
  const std::string_view name = text.substr(0, eq);
  const ParameterDescriptor* p = layout.find_global(name);
  if (p == nullptr) return diagnostic_in(source, layout.unknown_global_message(name));
  const ValueReading value = read_parameter_value(*p, text.substr(eq + 1));
  if (!value.ok()) return diagnostic_in(source, value.problem);
  return ParameterChange{global_index(layout, p), value.raw};
}
