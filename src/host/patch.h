// Patches: parameter values by name, from JSON or from NAME=VALUE arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "host/song.h"

// A sound: its name, category and one-line description, and its parameter values.
struct Patch {
  std::string name;  // empty for a patch that is a plain object of values
  std::string category;
  std::string description;
  std::vector<ParameterChange> values;
};

// A patch name as a bank matches it and names its file: lower case, every run of blanks
// and punctuation one hyphen, none at either end. "Warm Saw Bass" and "warm-saw-bass"
// give the same key.
std::string patch_key(std::string_view name);

// A patch in either of two JSON forms:
// - a bank patch, {"name": ..., "category": ..., "description": ..., "parameters": {...}},
//   where only "parameters" is required;
// - a plain object of values, {"Filter1Cut": 12000, "Osc1Mode": 1}.
// Values are raw integers or texts in units, as read_parameter_value reads them
// ("1200 Hz", "-6 dB", "Bandpass"). Unknown names and keys, values out of range and keys
// given twice are errors that name the place.
Outcome<Patch> read_patch(std::string_view text, std::string_view source,
                          const ParameterLayout& layout);

// The values of read_patch.
Outcome<std::vector<ParameterChange>> parse_patch(std::string_view text, std::string_view source,
                                                  const ParameterLayout& layout);

// One "NAME=VALUE", the value raw or in the parameter's unit, as read_parameter_value
// reads it: "Filter1Cut=12000", "Filter1Cut=1200Hz", "Filter1Mode=Bandpass".
Outcome<ParameterChange> parse_assignment(std::string_view text, std::string_view source,
                                          const ParameterLayout& layout);
