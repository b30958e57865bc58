// Reading a whole input file, with a size bound.
#pragma once

#include <string>

#include "host/diagnostic.h"

// The file's bytes, or a diagnostic naming the file and the reason (missing, unreadable,
// a directory, larger than the input bound).
Outcome<std::string> read_input_file(const std::string& path);
