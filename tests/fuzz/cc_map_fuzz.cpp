// libFuzzer target: the controller map reader on arbitrary bytes, which must answer or place an
// error.
#include <cstdio>
#include <cstdlib>

#include "fuzz/parser_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string fault = check_cc_map_input(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "cc map reader broke a promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
