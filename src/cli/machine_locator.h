// Finding the machine library when no --machine is given.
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
