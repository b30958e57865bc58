// Loading a machine library with the operating system's dynamic loader.
#include "host/machine_library.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
// Opens a machine library through the system's loader, or wraps functions linked into the program,
// and gives both the same shared object. Three small functions hide the difference between Windows
// and dlopen; an open that fails answers null and fills in the error text. Loading runs in a fixed
// order: open, find the two exports, then read the description and build the parameter layout from
// it. An object is handed out only when all of that has succeeded.
void* open_library(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    // Read at once, since later system calls may overwrite it.
    const DWORD code = GetLastError();
    char text[256] = {};
    // System messages can contain insert marks such as %1, and no arguments are given for them. If
    // no message is found, text stays empty and the number alone explains the failure.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    error = "cannot load the library (error " + std::to_string(code) + "): " + text;
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  }
  return reinterpret_cast<void*>(module);
}
void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* open_library(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
  // library's names from serving libraries loaded after it, as machines export the same two names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may answer null, from which a std::string must not be made.
    const char* text = dlerror();
    error = std::string("cannot load the library: ") + (text != nullptr ? text : "unknown error");
  }
  return handle;
}
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }
#endif

template <typename Function>
Function as_function(void* symbol) {
  // Both loaders hand out functions as object addresses; the cast is the platform's idiom.
  return reinterpret_cast<Function>(reinterpret_cast<uintptr_t>(symbol));
}

}  // namespace

Outcome<std::shared_ptr<MachineLibrary>> MachineLibrary::load(const std::string& path) {
  // make_shared cannot reach the private constructor, and the nothrow form turns a failed
  // allocation into a diagnostic.
  std::shared_ptr<MachineLibrary> library(new (std::nothrow) MachineLibrary());
  if (!library) return diagnostic_in(path, "out of memory");
  library->path_ = path;
  std::string error;
  // Stored in the object at once, so that each return below closes the library through the
  // destructor.
  library->handle_ = open_library(path, error);
  if (library->handle_ == nullptr) return diagnostic_in(path, error);

  void* get_info = find_symbol(library->handle_, "GetInfo");
  void* create = find_symbol(library->handle_, "CreateMachine");
  if (get_info == nullptr || create == nullptr) {
    return diagnostic_in(path, std::string("not a machine library: it exports no ") +
                                   (get_info == nullptr ? "GetInfo" : "CreateMachine"));
  }
  library->create_ = as_function<CreateMachineFunction>(create);
  if (auto described = library->describe(as_function<GetInfoFunction>(get_info)); !described) {
    return described.error();
  }
  return library;
}

Outcome<std::shared_ptr<MachineLibrary>> MachineLibrary::linked(
    std::string name, GetInfoFunction get_info, std::function<MachineBase*()> create) {
  std::shared_ptr<MachineLibrary> library(new (std::nothrow) MachineLibrary());
  if (!library) return diagnostic_in(name, "out of memory");
  // Moved only after the message above has used it. handle_ stays null here, so the destructor has
  // nothing to close.
  library->path_ = std::move(name);
  library->create_ = std::move(create);
  if (auto described = library->describe(get_info); !described) return described.error();
  return library;
}

Outcome<bool> MachineLibrary::describe(GetInfoFunction get_info) {
  // Only the pointer is kept, so info() depends on the machine's own record staying in place.
  // path_ must be set before this call, for the diagnostics.
  info_ = get_info();
  if (info_ == nullptr) return diagnostic_in(path_, "GetInfo answered no description");
  auto layout = ParameterLayout::from_info(*info_, path_);
  if (!layout) return layout.error();
  layout_ = std::move(layout.value());
  return true;
}

MachineLibrary::~MachineLibrary() {
  // Closing can unmap the machine's code and its description, so instances must be destroyed
  // before the last reference to the library goes.
  if (handle_ != nullptr) close_library(handle_);
}
