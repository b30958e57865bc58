// The parameter layout of the real machine library, loaded as the host loads it.
#pragma once

#include <gtest/gtest.h>

#include "host/machine_library.h"
#include "host/machine_session.h"
#include "midi/pitch_scale.h"

inline std::shared_ptr<const MachineLibrary> real_library() {
  static const std::shared_ptr<MachineLibrary> library = [] {
    auto loaded = MachineLibrary::load(ZU_TESSLO_LIBRARY);
    if (!loaded) ADD_FAILURE() << loaded.error().text();
    return loaded ? loaded.value() : nullptr;
  }();
  return library;
}

inline const ParameterLayout& real_layout() {
  const std::shared_ptr<const MachineLibrary> library = real_library();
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

// The scale of one of the real machine's pitch parameters, read from its display texts.
inline std::shared_ptr<const PitchScale> real_pitch_scale(const char* name) {
  auto session = MachineSession::open(real_library(), 44100, 1, 5512);
  const ParameterDescriptor* p = real_layout().find_global(name);
  if (!session || p == nullptr) {
    ADD_FAILURE() << "no machine session or no parameter " << name;
    return nullptr;
  }
  return PitchScale::from_display({p->min_value, p->max_value}, [&](int32_t raw) {
    return session.value()->describe_value(p->table_index, raw);
  });
}
