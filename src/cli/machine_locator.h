// Finding the machine library when no --machine is given, and the factory patch bank.
#pragma once

#include <string>
#include <vector>

#include "host/diagnostic.h"

// The places tried, in order: beside the executable; relative paths from the executable
// into the build tree (../plugin, ../src/plugin) and an installed layout (../lib); last
// the path where the build put the library.
std::vector<std::string> machine_library_candidates(const char* argv0);

// The first candidate that exists, or a diagnostic listing every place tried.
Outcome<std::string> find_machine_library(const char* argv0);

// The environment variable that names the patch bank's folder, in place of every other.
inline constexpr const char* kPatchBankVariable = "TESSLO_PATCHES";

// The folders tried for the patch bank, in order: only $TESSLO_PATCHES when it is set;
// otherwise the installed layout (../share/zu_tesslo/patches from the executable), a
// patches folder beside the executable, and last the source tree's patches/ of the build.
std::vector<std::string> patch_bank_candidates(const char* argv0);

// The first candidate that is a folder, or a diagnostic listing every place tried.
Outcome<std::string> find_patch_bank(const char* argv0);
