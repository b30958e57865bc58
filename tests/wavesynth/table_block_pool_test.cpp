// A fixed set of wave-table blocks lent to a table store.
#include <gtest/gtest.h>

#include "wavesynth/table_block_pool.h"

namespace {

TEST(TableBlockPool, TheStoreTakesItsBlocksFromThePoolAndGivesEveryOneBack) {
  TableBlockPool pool;
  {
    // The store lives in an inner scope so that its destructor runs before the final count, while
    // the pool it returns blocks to still exists.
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
    // The released block is the only free one, so the pool has to lend this same address again.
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
  // The count alone could miss a block listed twice. Draining the pool shows that exactly kBlocks
  // loans succeed and the next one yields null.
  for (int32_t i = 0; i < TableBlockPool::kBlocks; ++i) EXPECT_NE(pool.lend(), nullptr);
  EXPECT_EQ(pool.lend(), nullptr);
}

}  // namespace
