// Tests of the table store's bookkeeping: order, room and the source of its blocks.
#include <gtest/gtest.h>
#include <vector>

#include "wavesynth/table_helpers.h"
#include "wavesynth/table_store.h"

namespace {

// Reads the blocks by index, so one comparison checks their order, identity and count together.
std::vector<WaveTable*> contents(const TableStore& store) {
  std::vector<WaveTable*> out;
  for (int32_t i = 0; i < store.size(); ++i) out.push_back(store.at(i));
  return out;
}

class TableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { budget.reset(10); }

  BlockBudget budget;
  // Must stay declared after the budget: members are destroyed in reverse order, so the store
  // still has a live source to give its blocks back to.
  TableStore store{&budget};
};

TEST_F(TableStoreTest, ReleasingABlockKeepsTheOrderOfTheOthers) {
  WaveTable* a = store.add_new_table();
  WaveTable* b = store.add_new_table();
  WaveTable* c = store.add_new_table();
  ASSERT_EQ(contents(store), (std::vector<WaveTable*>{a, b, c}));
  // Filling the gap with the last entry would leave c before b here.
  store.release_table(a);
  EXPECT_EQ(contents(store), (std::vector<WaveTable*>{b, c}));
  WaveTable* d = store.add_new_table();
  store.release_table(c);
  EXPECT_EQ(contents(store), (std::vector<WaveTable*>{b, d}));
}

TEST_F(TableStoreTest, ABlockOutsideTheStoreIsLeftAlone) {
  WaveTable* a = store.add_new_table();
  // Not lent through the budget, so the test frees it itself below.
  WaveTable* outside = allocate_wave_table();
  store.release_table(outside);
  EXPECT_EQ(contents(store), (std::vector<WaveTable*>{a}));
  free_wave_table(outside);
}

TEST_F(TableStoreTest, AFullStoreTakesNoFurtherBlock) {
  for (int i = 0; i < TableStore::kCapacity; ++i) ASSERT_NE(store.add_new_table(), nullptr);
  // A null answer could also come from a spent budget; an unchanged request count shows that the
  // store declined before asking its source.
  const int32_t requests = budget.requests;
  EXPECT_EQ(store.add_new_table(), nullptr);
  EXPECT_EQ(budget.requests, requests);  // no block obtained only to be dropped
  EXPECT_EQ(store.size(), TableStore::kCapacity);
}

TEST_F(TableStoreTest, AFailedAllocationAddsNothing) {
  budget.reset(0);
  EXPECT_EQ(store.add_new_table(), nullptr);
  EXPECT_EQ(store.size(), 0);
}

TEST_F(TableStoreTest, ReleaseAllGivesBackEveryBlockOnce) {
  store.add_new_table();
  store.add_new_table();
  store.release_all();
  EXPECT_EQ(store.size(), 0);
  EXPECT_EQ(budget.given_back, 2);
  // A store that kept its entries after the first call would give the same blocks back twice.
  store.release_all();
  EXPECT_EQ(budget.given_back, 2);
}

TEST(TableStoreLife, TheStoreGivesBackWhatItHoldsWhenItGoes) {
  BlockBudget budget;
  budget.reset(10);
  {
    TableStore store(&budget);
    store.add_new_table();
    // Given back at once, which makes the count 1 inside the scope; the destructor adds the other
    // two.
    store.release_table(store.add_new_table());
    store.add_new_table();
    EXPECT_EQ(budget.given_back, 1);
  }
  EXPECT_EQ(budget.given_back, 3);
}

}  // namespace
