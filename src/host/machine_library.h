// A machine library loaded by path, as the tracker host loads it: two exported functions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "plugin/entry_points.h"

class MachineLibrary {
 public:
  // Loads the library, finds GetInfo and CreateMachine and checks the description.
  // Every refusal names the path and the reason.
  static Outcome<std::shared_ptr<MachineLibrary>> load(const std::string& path);
  // A machine whose two functions are linked into the program, for a build that loads no
  // libraries (the browser's); `name` stands for the path in diagnostics. `create` may
  // be any function that makes an instance, such as one that lends it table blocks.
  static Outcome<std::shared_ptr<MachineLibrary>> linked(std::string name, GetInfoFunction get_info,
                                                         std::function<MachineBase*()> create);

  ~MachineLibrary();
  MachineLibrary(const MachineLibrary&) = delete;
  MachineLibrary& operator=(const MachineLibrary&) = delete;

  const std::string& path() const { return path_; }
  const MachineInfo& info() const { return *info_; }
  const ParameterLayout& layout() const { return layout_; }
  // A new instance, or null when the machine could not make one.
  MachineBase* create_machine() const { return create_(); }

 private:
  MachineLibrary() = default;
  // Reads and checks the description that get_info answers.
  Outcome<bool> describe(GetInfoFunction get_info);

  std::string path_;
  void* handle_ = nullptr;
  const MachineInfo* info_ = nullptr;
  std::function<MachineBase*()> create_;
  ParameterLayout layout_;
};
