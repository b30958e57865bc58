// What creation and destroy obtain and release, counted by a replaced global allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "plugin/entry_points.h"
#include "plugin/machine.h"

namespace {

// Live blocks and a countdown to an injected failure; -1 never fails.
long live_blocks = 0;
long fail_after = -1;

void* counted_allocation(std::size_t size) {
  if (fail_after == 0) return nullptr;
  if (fail_after > 0) --fail_after;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++live_blocks;
  return block;
}

void counted_release(void* block) {
  if (block == nullptr) return;
  --live_blocks;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = counted_allocation(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }

namespace {

TimingInfo timing_44100() { return TimingInfo{0, 0, 44100, 5512}; }

TEST(MachineLifetime, DestroyWithoutBitZeroKeepsOnlyTheInstanceMemory) {
  const long before = live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  const TimingInfo timing = timing_44100();
  machine->timing = &timing;
  machine->initialise(0);
  EXPECT_GT(live_blocks - before, 2);
  EXPECT_EQ(machine->destroy(0), machine);
  EXPECT_EQ(live_blocks - before, 1);
  // What is left is the instance itself; a later destroy(1) releases just that.
  machine->destroy(1);
  EXPECT_EQ(live_blocks, before);
}

TEST(MachineLifetime, DestroyWithBitZeroReleasesEverything) {
  const long before = live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  const TimingInfo timing = timing_44100();
  machine->timing = &timing;
  machine->initialise(0);
  EXPECT_EQ(machine->destroy(1), machine);
  EXPECT_EQ(live_blocks, before);
}

TEST(MachineLifetime, CreationThatRunsOutOfMemoryAnswersNullAndLeaksNothing) {
  // Count what one creation obtains, then fail each of those allocations in turn.
  const long before = live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  const long blocks = live_blocks - before;
  machine->destroy(1);
  ASSERT_GT(blocks, 16);  // the instance, 16 voices and the builder's arrays at least
  for (long k = 0; k < blocks; ++k) {
    fail_after = k;
    MachineBase* failed = CreateMachine();
    fail_after = -1;
    EXPECT_EQ(failed, nullptr) << "allocation " << k;
    EXPECT_EQ(live_blocks, before) << "allocation " << k;
  }
}

TEST(MachineLifetime, TableBlockThatCannotBeObtainedKeepsTheMachineUsable) {
  const long before = live_blocks;
  MachineBase* machine = CreateMachine();
  ASSERT_NE(machine, nullptr);
  const TimingInfo timing = timing_44100();
  machine->timing = &timing;
  fail_after = 0;
  machine->initialise(0);  // no table block to be had: must return, not spin
  fail_after = -1;
  auto* m = static_cast<Machine*>(machine);
  EXPECT_EQ(m->settings.osc1_settings.table, nullptr);
  float out[64];
  machine->render(out, 64, 0);  // the queued build runs now
  EXPECT_NE(m->settings.osc1_settings.table, nullptr);
  machine->destroy(1);
  EXPECT_EQ(live_blocks, before);
}

}  // namespace
