// The parameter layout of the real machine library, loaded as the host loads it.
#pragma once

#include <gtest/gtest.h>

#include "host/machine_library.h"

inline const ParameterLayout& real_layout() {
  static const std::shared_ptr<MachineLibrary> library = [] {
    auto loaded = MachineLibrary::load(ZU_TESSLO_LIBRARY);
    if (!loaded) ADD_FAILURE() << loaded.error().text();
    return loaded ? loaded.value() : nullptr;
  }();
  if (!library) {
    static const ParameterLayout empty;
    return empty;
  }
  return library->layout();
}

// A global parameter's index among the globals.
inline int32_t global(const char* name) {
  const ParameterDescriptor* p = real_layout().find_global(name);
  return p == nullptr ? -1 : static_cast<int32_t>(p - real_layout().globals().data());
}
