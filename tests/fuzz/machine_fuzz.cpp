// libFuzzer target: the machine driven by arbitrary host calls, checked after every call.
#include <cstdio>
#include <cstdlib>

#include "fuzz/machine_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string fault = play_machine_session(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "machine session broke a promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
