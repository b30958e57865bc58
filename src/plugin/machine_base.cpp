// The default behaviour of every operation slot.
#include "plugin/machine_base.h"

#include <new>

// Gives a derived machine a fallback for each slot it does not override: these do nothing and
// answer false, 0, null or -1, and only destroy has an effect.
MachineBase* MachineBase::destroy(int32_t flags) {
  // Only bit 0 counts: flags 3 frees the memory, 2 does not. No destructor runs here.
  if (flags & 1) ::operator delete(static_cast<void*>(this));
  // After a free this is a bare address, not to be dereferenced.
  return this;
}
void MachineBase::initialise(int32_t) {}
void MachineBase::tick() {}
// Leaves the output buffer unwritten.
bool MachineBase::render(float*, int32_t, int32_t) { return false; }
bool MachineBase::default_op_4(int32_t, int32_t, int32_t, int32_t) { return false; }
void MachineBase::stop() {}
void MachineBase::default_op_6(int32_t) {}
void MachineBase::default_op_7() {}
void MachineBase::run_command(int32_t) {}
void MachineBase::set_track_count(int32_t) {}
void MachineBase::default_op_10(int32_t) {}
bool MachineBase::default_op_11(int32_t) { return false; }
void MachineBase::default_op_12(int32_t, int32_t, int32_t) {}
void MachineBase::default_op_13(int32_t) {}
const char* MachineBase::describe_value(uint32_t, int32_t) { return nullptr; }
int32_t MachineBase::default_op_15() { return 0; }
bool MachineBase::default_op_16(int32_t, int32_t, int32_t) { return false; }
void MachineBase::default_op_17() {}
int32_t MachineBase::default_op_18(int32_t) { return -1; }
