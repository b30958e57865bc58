// Tests of the rebuild queue and step: order of builds, queue bounds and block failures.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "wavesynth/rebuild_pair.h"
#include "wavesynth/table_helpers.h"

namespace {

class RebuildPairTest : public ::testing::Test {
 protected:
  void SetUp() override { budget.reset(1000); }

  // The machine's smoothing step for both records.
  void smooth_both() {
    if (osc1.smooth()) pair.append(osc1);
    if (osc2.smooth()) pair.append(osc2);
  }

  // The machine's initialise: one smoothing step, then build until nothing waits.
  void initialise() {
    smooth_both();
    while (!pair.queue().empty()) pair.rebuild_next();
  }

  // The store holds exactly the records' current tables, in any order.
  void expect_store_holds_only_current_tables() {
    std::vector<WaveTable*> held;
    for (int32_t i = 0; i < store.size(); ++i) held.push_back(store.at(i));
    std::vector<WaveTable*> current;
    for (WaveTable* t : {osc1.table, osc2.table}) {
      if (t != nullptr) current.push_back(t);
    }
    std::sort(held.begin(), held.end());
    std::sort(current.begin(), current.end());
    EXPECT_EQ(held, current);
  }

  BlockBudget budget;
  TableStore store{&budget};
  TableBuilder builder;
  RebuildPair pair{builder, store};
  OscillatorSettings osc1;
  OscillatorSettings osc2;
};

TEST_F(RebuildPairTest, InitialiseBuildsBothRecords) {
  initialise();
  EXPECT_NE(osc1.table, nullptr);
  EXPECT_NE(osc2.table, nullptr);
  EXPECT_NE(osc1.table, osc2.table);
  EXPECT_TRUE(pair.queue().empty());
  EXPECT_EQ(store.size(), 2);
  expect_store_holds_only_current_tables();
}

TEST_F(RebuildPairTest, AWaitingRecordIsQueuedOnce) {
  OscillatorSettings third;
  RebuildQueue queue;
  EXPECT_TRUE(queue.append(&osc1));
  EXPECT_FALSE(queue.append(&osc1));
  EXPECT_TRUE(queue.append(&osc2));
  EXPECT_FALSE(queue.append(&osc1));
  EXPECT_FALSE(queue.append(&third));  // room for the machine's two records only
  ASSERT_EQ(queue.size(), 2);
  EXPECT_EQ(queue.front(), &osc1);
  queue.pop_front();
  EXPECT_EQ(queue.front(), &osc2);
  EXPECT_TRUE(queue.append(&osc1));  // no longer waiting, so queued again behind osc2
  EXPECT_EQ(queue.size(), 2);
}

TEST_F(RebuildPairTest, BuildsAlternateWhileBothRecordsGlide) {
  initialise();
  osc1.shape.target = 32767;
  osc2.width.target = 0;
  osc2.mode = 1;
  osc2.changed = 1;
  std::vector<const OscillatorSettings*> built;
  bool both_gliding = true;
  while (both_gliding || !pair.queue().empty()) {
    const bool osc1_moves = osc1.shape.current != osc1.shape.target;
    const bool osc2_moves = osc2.width.current != osc2.width.target;
    both_gliding = osc1_moves && osc2_moves;
    smooth_both();
    ASSERT_LE(pair.queue().size(), 2);
    WaveTable* const before1 = osc1.table;
    WaveTable* const before2 = osc2.table;
    pair.rebuild_next();
    ASSERT_TRUE((osc1.table != before1) != (osc2.table != before2)) << "one build per call";
    built.push_back(osc1.table != before1 ? &osc1 : &osc2);
    ASSERT_LE(store.size(), 2);
    expect_store_holds_only_current_tables();
  }
  // Shape rises in 68 steps, width falls in 67: they alternate from the first call on.
  ASSERT_GE(built.size(), 67u);
  for (size_t i = 0; i + 1 < built.size(); ++i) EXPECT_NE(built[i], built[i + 1]) << "call " << i;
  // The last build of each record used its final values.
  TableMaker maker;
  const WaveTable want1 = maker.make({0, 32767, 0, 32767, 0});
  const WaveTable got1 = used_slots(*osc1.table);
  EXPECT_EQ(std::memcmp(&got1, &want1, sizeof(WaveTable)), 0);
  const WaveTable want2 = maker.make({1, 0, 0, 0, 0});
  const WaveTable got2 = used_slots(*osc2.table);
  EXPECT_EQ(std::memcmp(&got2, &want2, sizeof(WaveTable)), 0);
}

TEST_F(RebuildPairTest, AMissingBlockKeepsTheTableAndTheEntry) {
  pair.append(osc1);
  pair.rebuild_next();
  WaveTable* const built = osc1.table;
  ASSERT_NE(built, nullptr);

  budget.reset(0);
  osc1.strength.target = 20000;
  pair.append(osc2);  // never built: its table stays null
  smooth_both();
  for (int call = 0; call < 3; ++call) pair.rebuild_next();
  EXPECT_EQ(osc1.table, built);
  EXPECT_EQ(osc2.table, nullptr);
  ASSERT_EQ(pair.queue().size(), 2);
  EXPECT_EQ(pair.queue().front(), &osc2);
  EXPECT_EQ(store.size(), 1);

  budget.reset(2);
  pair.rebuild_next();
  pair.rebuild_next();
  EXPECT_TRUE(pair.queue().empty());
  EXPECT_NE(osc1.table, built);
  EXPECT_NE(osc2.table, nullptr);
  expect_store_holds_only_current_tables();
}

}  // namespace
