// The two functions the host finds by name in the library.
#include "plugin/entry_points.h"

#include <new>

#include "plugin/machine.h"
#include "plugin/parameter_table.h"

extern "C" const MachineInfo* GetInfo() { return &machine_info(); }

extern "C" MachineBase* CreateMachine() {
  // Creation is the one place that may fail; the host only learns of it as null.
  try {
    return new Machine();
  } catch (...) {
    return nullptr;
  }
}
