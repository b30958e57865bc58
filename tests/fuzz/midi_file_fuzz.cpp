// libFuzzer target: the MIDI file reader and its song conversion, which must answer or place an
// error.
#include <cstdio>
#include <cstdlib>

#include "fuzz/parser_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string fault = check_midi_file_input(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "midi file reader broke a promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
