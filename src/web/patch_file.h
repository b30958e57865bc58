// Patch files as the factory bank holds them and tesslo reads them, for the page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/diagnostic.h"
#include "plugin/parameter_table.h"

// A sound with every global parameter's raw value.
struct PatchFile {
  std::string name;
  std::string category;
  std::string description;
  std::array<int32_t, kGlobalParamCount> values{};
};

// Reads a patch with tesslo's own reader. Parameters the file leaves out take their
// defaults, so that a patch always gives the same sound, whatever was set before.
Outcome<PatchFile> read_patch_file(std::string_view text, std::string_view source);

// The bank's form: {"name", "category", "description", "parameters": {...}} with every
// global parameter in table order, each in its unit where it has a unit symbol or named
// choices (the shortest text that reads back as exactly its raw value), and raw where it
// is a plain fraction or factor, as in the bank's files. Values beyond a range count as
// its ends.
std::string write_patch_file(const PatchFile& patch);
