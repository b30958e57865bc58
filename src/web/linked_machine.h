// The machine linked into the browser's module, as our host sees a machine library.
#pragma once

#include <functional>
#include <memory>

#include "host/diagnostic.h"
#include "host/machine_library.h"
#include "host/parameter_layout.h"
#include "plugin/machine_base.h"

// The browser loads no libraries: the host reaches the machine through the same two
// functions, linked in. `create` makes each instance (CreateMachine by default).
Outcome<std::shared_ptr<MachineLibrary>> linked_machine(std::function<MachineBase*()> create = {});

// The machine's parameters as the host reads them from its description; read once, never
// changed. Empty only if the description did not read, a fault of the build that the
// tests catch.
const ParameterLayout& linked_layout();
