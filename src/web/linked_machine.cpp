// The linked machine's description, read as our host reads a loaded library's.
#include "web/linked_machine.h"

#include "plugin/entry_points.h"

namespace {

constexpr const char* kMachineName = "zu tesslo";

}  // namespace

Outcome<std::shared_ptr<MachineLibrary>> linked_machine(std::function<MachineBase*()> create) {
  if (!create) create = CreateMachine;
  return MachineLibrary::linked(kMachineName, GetInfo, std::move(create));
}

const ParameterLayout& linked_layout() {
  static const ParameterLayout layout = [] {
    auto read = ParameterLayout::from_info(*GetInfo(), kMachineName);
    return read ? std::move(read.value()) : ParameterLayout{};
  }();
  return layout;
}
