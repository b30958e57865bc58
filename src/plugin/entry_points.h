// The library's exported functions, with C linkage and undecorated names.
#pragma once

#include "plugin/machine_base.h"
#include "plugin/machine_info.h"

extern "C" {
// The same constant description on every call, valid for the life of the library.
const MachineInfo* GetInfo();
// A new independent instance, or null when its memory cannot be obtained.
MachineBase* CreateMachine();

using GetInfoFunction = const MachineInfo* (*)();
using CreateMachineFunction = MachineBase* (*)();
}
