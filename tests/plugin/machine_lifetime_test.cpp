// What creation and destroy obtain and release, counted by the counting heap.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/machine_test_view.h"
#include "plugin/parameter_table.h"
#include "support/counting_heap.h"
#include "wavesynth/table_block_pool.h"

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
  ASSERT_GT(blocks, 16);  // the instance and its 16 voices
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
  const MachineTestView view(*static_cast<Machine*>(machine));
  EXPECT_EQ(view.settings().osc1_settings.table, nullptr);
  float out[64];
  machine->render(out, 64, 0);  // the queued build runs now
  EXPECT_NE(view.settings().osc1_settings.table, nullptr);
  machine->destroy(1);
  EXPECT_EQ(heap_counts.live_blocks, before);
}

TEST(MachineTableBlocks, ThreeBlocksOfAPoolServeEveryBuildWhileShapesKeepMoving) {
  TableBlockPool pool;
  TimingInfo timing{0, 0, 44100, 128};
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(&pool),
                                                       [](Machine* m) { m->destroy(1); });
  const MachineTestView view(*machine);
  machine->timing = &timing;
  machine->initialise(0);
  EXPECT_NE(view.settings().osc1_settings.table, nullptr);
  EXPECT_NE(view.settings().osc2_settings.table, nullptr);
  EXPECT_EQ(pool.free_blocks(), 1);
  float out[128];
  int32_t builds_seen = 0;
  for (int32_t tick = 0; tick < 300; ++tick) {
    std::fill(machine->global_values, machine->global_values + kGlobalParamsSize, uint8_t{255});
    std::fill(machine->track_values, machine->track_values + 3 * kMaxTracks, uint8_t{0});
    if (tick % 20 == 0) {
      // Both oscillators' shapes jump, so each render builds one of the two tables.
      const auto shape = static_cast<uint16_t>((tick * 1637) % 32768);
      for (const int32_t param : {kOsc1Shape, kOsc2Shape}) {
        machine->global_values[param_offset(param)] = static_cast<uint8_t>(shape & 0xff);
        machine->global_values[param_offset(param) + 1] = static_cast<uint8_t>(shape >> 8);
      }
    }
    machine->tick();
    const WaveTable* before = view.settings().osc1_settings.table;
    machine->render(out, 128, 0);
    builds_seen += view.settings().osc1_settings.table != before;
    EXPECT_TRUE(pool.owns(view.settings().osc1_settings.table));
    EXPECT_TRUE(pool.owns(view.settings().osc2_settings.table));
    EXPECT_EQ(pool.free_blocks(), 1) << "tick " << tick;
  }
  EXPECT_GT(builds_seen, 100);
  machine.reset();
  EXPECT_EQ(pool.free_blocks(), TableBlockPool::kBlocks);
}

}  // namespace
