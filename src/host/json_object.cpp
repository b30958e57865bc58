// JSON objects with positions for diagnostics.
#include "host/json_object.h"

#include <algorithm>
#include <new>
#include <set>
#include <vector>

namespace {

// Parses a JSON object and turns each failure into a diagnostic, with a position where one can be
// found. Repeated keys are caught while parsing: a callback keeps a set of keys for each open
// object and throws this type to leave the parser. The parser's callback gives no position, so the
// place of a key is found afterwards by searching the text for it.
struct DuplicateKey {
  std::string key;
};

// Where "key" starts as a key: the quoted text followed by blanks and a colon.
std::optional<size_t> key_offset(std::string_view text, std::string_view key, size_t from = 0) {
  // The key is compared as written in the text, so one spelt with escapes is not found.
  const std::string quoted = "\"" + std::string(key) + "\"";
  size_t at = text.find(quoted, from);
  while (at != std::string_view::npos) {
    size_t after = at + quoted.size();
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t' ||
                                   text[after] == '\r' || text[after] == '\n')) {
      ++after;
    }
    // The colon tells a key from an equal string value. In {"a": "b", "b": 1} the search for b
    // passes over offset 6 and answers 11.
    if (after < text.size() && text[after] == ':') return at;
    at = text.find(quoted, at + 1);
  }
  return std::nullopt;
}

}  // namespace

Outcome<nlohmann::json> parse_json_object(std::string_view text, std::string_view source) {
  try {
    // The keys of every object still open, innermost last.
    std::vector<std::set<std::string>> open_objects;
    // The library by itself accepts a repeated key without an error, hence this check. A set for
    // each object lets two different objects use the same key.
    const nlohmann::json::parser_callback_t check_keys =
        [&open_objects](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          using Event = nlohmann::json::parse_event_t;
          if (event == Event::object_start) {
            open_objects.emplace_back();
          } else if (event == Event::object_end) {
            open_objects.pop_back();
          } else if (event == Event::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // insert answers false in second when the key is already there. Throwing ends the
            // parse, whereas answering false would only discard the value and go on.
            if (!open_objects.back().insert(key).second) throw DuplicateKey{key};
          }
          // Keeps the value just parsed.
          return true;
        };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), check_keys);
    if (!value.is_object()) {
      return diagnostic_in(source,
                           std::string("expected a JSON object {...}, found ") + value.type_name());
    }
    return value;
  } catch (const DuplicateKey& duplicate) {
    std::optional<size_t> first = key_offset(text, duplicate.key);
    // Starts one byte after the first find, so that the message points at a repetition and not at
    // the first use.
    std::optional<size_t> second =
        first ? key_offset(text, duplicate.key, *first + 1) : std::nullopt;
    const std::string message = "\"" + duplicate.key + "\" is given twice";
    if (!second) return diagnostic_in(source, message);
    const auto [line, column] = line_and_column(text, *second);
    return diagnostic_at(source, line, column, message);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts the byte it stopped at from 1.
    const uint64_t offset = e.byte > 0 ? e.byte - 1 : 0;
    const auto [line, column] = line_and_column(text, offset);
    std::string what = e.what();
    const size_t cut = what.find("syntax error");
    // Drops the library's own prefix with its error number and position, as the diagnostic already
    // carries the line and column.
    if (cut != std::string::npos) what = what.substr(cut);
    return diagnostic_at(source, line, column, "invalid JSON: " + what);
  } catch (const nlohmann::json::exception& e) {
    // parse_error derives from this type, so its handler has to stand first or positions would be
    // lost.
    return diagnostic_in(source, std::string("invalid JSON: ") + e.what());
  } catch (const std::bad_alloc&) {
    return diagnostic_in(source, "out of memory while reading JSON");
  }
}

Diagnostic diagnostic_at_key(std::string_view text, std::string_view source, std::string_view key,
                             std::string message) {
  const std::optional<size_t> at = key_offset(text, key);
  if (!at) return diagnostic_in(source, std::move(message));
  const auto [line, column] = line_and_column(text, *at);
  return diagnostic_at(source, line, column, std::move(message));
}

int64_t json_integer(const nlohmann::json& value) {
  constexpr int64_t kLimit = int64_t{1} << 40;
  // Values above the signed range are cut while still unsigned; converted first, 2^64 - 1 would
  // turn into -1 and could pass a range check. Here it becomes 2^40.
  if (value.is_number_unsigned()) {
    return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), kLimit));
  }
  return std::clamp<int64_t>(value.get<int64_t>(), -kLimit, kLimit);
}
