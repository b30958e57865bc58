// Opens a machine library by path and finds its two entry points, as the host does.
#pragma once

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// Loads a library and looks up GetInfo and CreateMachine by name. Call open() first and use the
// two pointers only if it answered true; a failure is printed to stderr. The module handle is not
// kept, so the library stays loaded and the pointers outlive this struct.
struct MachineLibrary {
  using GetInfoFunction = const void* (*)();
  using CreateMachineFunction = void* (*)();

  GetInfoFunction get_info = nullptr;
  CreateMachineFunction create_machine = nullptr;

  bool open(const char* path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load %s (error %lu)\n", path, GetLastError());
      return false;
    }
    get_info = reinterpret_cast<GetInfoFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetInfo")));
    create_machine = reinterpret_cast<CreateMachineFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateMachine")));
#else
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // this library's names from resolving symbols in libraries loaded later.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
      return false;
    }
    get_info = reinterpret_cast<GetInfoFunction>(dlsym(module, "GetInfo"));
    create_machine = reinterpret_cast<CreateMachineFunction>(dlsym(module, "CreateMachine"));
#endif
    if (get_info == nullptr || create_machine == nullptr) {
      std::fprintf(stderr, "%s lacks GetInfo or CreateMachine\n", path);
      return false;
    }
    return true;
  }
};
