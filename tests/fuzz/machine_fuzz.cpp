// libFuzzer target: the machine driven by arbitrary host calls, checked after every call.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/machine_session.h"

namespace {

// ZU_FUZZ_MACHINE_SCOPE=host-ranges keeps the stream to what our own host sends.
SessionScope scope = SessionScope::kFull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("ZU_FUZZ_MACHINE_SCOPE");
  if (wanted != nullptr && std::strcmp(wanted, "host-ranges") == 0) scope = SessionScope::kHostRanges;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string fault = play_machine_session(data, size, scope);
  if (!fault.empty()) {
    std::fprintf(stderr, "machine session broke a promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
