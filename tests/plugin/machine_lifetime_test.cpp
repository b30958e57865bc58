// What creation and destroy obtain and release, counted by the counting heap.
#include <gtest/gtest.h>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "support/counting_heap.h"

namespace {

const TimingInfo kTiming{0, 0, 44100, 5512};

// A machine as the host has it after creation: timing set, initialised, tables built.
MachineBase* initialised_machine() {
  MachineBase* machine = CreateMachine();
  if (machine == nullptr) return nullptr;
  machine->timing = &kTiming;
  machine->initialise(0);
  return machine;
}

TEST(MachineLifetime, DestroyWithoutBitZeroKeepsOnlyTheInstanceMemory) {
  const long before = heap_counts.live_blocks;
  MachineBase* machine = initialised_machine();
  ASSERT_NE(machine, nullptr);
  EXPECT_GT(heap_counts.live_blocks - before, 2);
  EXPECT_EQ(machine->destroy(0), machine);
  EXPECT_EQ(heap_counts.live_blocks - before, 1);
  // What is left is the instance itself; a later destroy(1) releases just that.
  machine->destroy(1);
  EXPECT_EQ(heap_counts.live_blocks, before);
}

TEST(MachineLifetime, DestroyWithBitZeroReleasesEverything) {
  const long before = heap_counts.live_blocks;
  MachineBase* machine = initialised_machine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->destroy(1), machine);
  EXPECT_EQ(heap_counts.live_blocks, before);
}

TEST(MachineLifetime, CreationThatRunsOutOfMemoryAnswersNullAndLeaksNothing) {
  // Count what one creation obtains, then fail each of those allocations in turn.
  const long before = heap_counts.live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  const long blocks = heap_counts.live_blocks - before;
  machine->destroy(1);
  ASSERT_GT(blocks, 16);  // the instance, 16 voices and the builder's arrays at least
  for (long k = 0; k < blocks; ++k) {
    heap_counts.fail_after = k;
    MachineBase* failed = CreateMachine();
    heap_counts.fail_after = -1;
    EXPECT_EQ(failed, nullptr) << "allocation " << k;
    EXPECT_EQ(heap_counts.live_blocks, before) << "allocation " << k;
  }
}

TEST(MachineLifetime, TableBlockThatCannotBeObtainedKeepsTheMachineUsable) {
  const long before = heap_counts.live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  machine->timing = &kTiming;
  heap_counts.fail_after = 0;
  machine->initialise(0);  // no table block to be had: must return, not spin
  heap_counts.fail_after = -1;
  auto* m = static_cast<Machine*>(machine);
  EXPECT_EQ(m->settings.osc1_settings.table, nullptr);
  float out[64];
  machine->render(out, 64, 0);  // the queued build runs now
  EXPECT_NE(m->settings.osc1_settings.table, nullptr);
  machine->destroy(1);
  EXPECT_EQ(heap_counts.live_blocks, before);
}

}  // namespace
