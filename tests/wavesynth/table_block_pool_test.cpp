// The fixed set of wave-table blocks behind the live session's machine.
#include <gtest/gtest.h>

#include <memory>

#include "lv2/table_block_pool.h"
#include "params/param_index.h"
#include "plugin/machine.h"
#include "plugin/parameter_table.h"

namespace {

TEST(TableBlockPool, TheStoreTakesItsBlocksFromThePoolAndGivesEveryOneBack) {
  TableBlockPool pool;
  {
    TableStore store(&pool);
    WaveTable* first = store.add_new_table();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(pool.owns(first));
    ASSERT_NE(store.add_new_table(), nullptr);
    ASSERT_NE(store.add_new_table(), nullptr);
    EXPECT_EQ(pool.free_blocks(), 0);
    EXPECT_EQ(store.add_new_table(), nullptr);  // the store is full before the pool is empty
    store.release_table(first);
    EXPECT_EQ(pool.free_blocks(), 1);
    EXPECT_EQ(store.add_new_table(), first);
  }
  EXPECT_EQ(pool.free_blocks(), TableBlockPool::kBlocks);
}

TEST(TableBlockPool, BlocksFromElsewhereOrGivenBackTwiceAreNotTaken) {
  TableBlockPool pool;
  WaveTable foreign;
  pool.give_back(&foreign);
  EXPECT_EQ(pool.free_blocks(), TableBlockPool::kBlocks);
  WaveTable* lent = pool.lend();
  pool.give_back(lent);
  pool.give_back(lent);
  EXPECT_EQ(pool.free_blocks(), TableBlockPool::kBlocks);
  for (int32_t i = 0; i < TableBlockPool::kBlocks; ++i) EXPECT_NE(pool.lend(), nullptr);
  EXPECT_EQ(pool.lend(), nullptr);
}

TEST(TableBlockPool, ThreeBlocksServeEveryBuildOfAMachineWhoseShapesKeepMoving) {
  TableBlockPool pool;
  TimingInfo timing{0, 0, 44100, 128};
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(&pool),
                                                       [](Machine* m) { m->destroy(1); });
  machine->timing = &timing;
  machine->initialise(0);
  EXPECT_NE(machine->settings.osc1_settings.table, nullptr);
  EXPECT_NE(machine->settings.osc2_settings.table, nullptr);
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
    const WaveTable* before = machine->settings.osc1_settings.table;
    machine->render(out, 128, 0);
    builds_seen += machine->settings.osc1_settings.table != before;
    EXPECT_TRUE(pool.owns(machine->settings.osc1_settings.table));
    EXPECT_TRUE(pool.owns(machine->settings.osc2_settings.table));
    EXPECT_EQ(pool.free_blocks(), 1) << "tick " << tick;
  }
  EXPECT_GT(builds_seen, 100);
  machine.reset();
  EXPECT_EQ(pool.free_blocks(), TableBlockPool::kBlocks);
}

}  // namespace
