// Reading a JSON object of one level for patches and controller maps, with positions.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host/diagnostic.h"

// Parses text that must hold one JSON object in which no object gives a key twice. Syntax
// errors name the line and column where the parser stopped.
Outcome<nlohmann::json> parse_json_object(std::string_view text, std::string_view source);

// An integer JSON value (is_number_integer) as a signed number; values beyond 2^40 are
// cut to 2^40, which is out of every parameter's range all the same.
int64_t json_integer(const nlohmann::json& value);

// A diagnostic at the place where key first appears as a key of the object, or without
// a line when it cannot be found (a key written with escapes).
Diagnostic diagnostic_at_key(std::string_view text, std::string_view source, std::string_view key,
                             std::string message);
