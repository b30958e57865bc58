// Creation values, header references, commands and the track count of an instance.
#include <gtest/gtest.h>

#include <string>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/platform.h"

namespace {

struct Message {
  std::string caption;
  std::string text;
  int count = 0;
};
Message captured;

void capture(const char* caption, const char* text) {
  captured.caption = caption;
  captured.text = text;
  ++captured.count;
}

class MachineObject : public testing::Test {
 protected:
  void SetUp() override {
    base = CreateMachine();
    ASSERT_NE(base, nullptr);
    machine = static_cast<Machine*>(base);
  }
  void TearDown() override {
    if (base != nullptr) base->destroy(1);
  }
  MachineBase* base = nullptr;
  Machine* machine = nullptr;
};

TEST_F(MachineObject, HeaderRefersToItsOwnBlocks) {
  const auto* start = reinterpret_cast<const uint8_t*>(base);
  const size_t blocks = sizeof(void*) == 4 ? 24 : 44;
  EXPECT_EQ(base->global_values, start + blocks);
  EXPECT_EQ(base->track_values, start + blocks + 57);
  EXPECT_EQ(base->global_values, base->global_block);
  EXPECT_EQ(base->track_values, base->track_rows);
}

TEST_F(MachineObject, StartsWithOneTrackNoTablesAndSilentVoices) {
  EXPECT_EQ(machine->track_count, 1);
  EXPECT_EQ(machine->table_store.size(), 0);
  EXPECT_EQ(machine->settings.osc1_settings.table, nullptr);
  EXPECT_EQ(machine->settings.osc1_settings.width.current, 32766);
  EXPECT_EQ(machine->settings.filter_settings.cutoff.current, 0.5);
  EXPECT_EQ(machine->settings.amp_env_settings.attack_length, 0);
  for (const auto& voice : machine->voices) {
    ASSERT_NE(voice, nullptr);
    float out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(voice->render_chunk(out, 8));
    EXPECT_EQ(out[0], 1.0f);
  }
}

TEST_F(MachineObject, AboutCommandShowsTheNameAndVersion) {
  const MessageSink previous = set_message_sink(capture);
  captured = {};
  base->run_command(1);
  base->run_command(-1);
  EXPECT_EQ(captured.count, 0);
  base->run_command(0);
  set_message_sink(previous);
  EXPECT_EQ(captured.count, 1);
  EXPECT_EQ(captured.caption, "About zu tesslo");
  EXPECT_EQ(captured.text, "zu tesslo beta 2\n\n");
}

TEST_F(MachineObject, TrackCountIsClampedToTheVoices) {
  const int32_t asked[] = {0, 1, 16, 17, -1, 1000, INT32_MIN, INT32_MAX, 7};
  const int32_t kept[] = {0, 1, 16, 16, 0, 16, 0, 16, 7};
  for (size_t i = 0; i < std::size(asked); ++i) {
    base->set_track_count(asked[i]);
    EXPECT_EQ(machine->track_count, kept[i]) << asked[i];
  }
}

TEST_F(MachineObject, DescribesValuesThroughItsSlot) {
  EXPECT_STREQ(base->describe_value(1, 16384), "0.5000");
  EXPECT_EQ(base->describe_value(38, 60), nullptr);
}

TEST(MachineBaseDefaults, UnusedSlotsAnswerTheirDefaults) {
  MachineBase* base = CreateMachine();
  ASSERT_NE(base, nullptr);
  EXPECT_FALSE(base->default_op_4(1, 2, 3, 4));
  base->default_op_6(1);
  base->default_op_7();
  base->default_op_10(1);
  EXPECT_FALSE(base->default_op_11(1));
  base->default_op_12(1, 2, 3);
  base->default_op_13(1);
  EXPECT_EQ(base->default_op_15(), 0);
  EXPECT_FALSE(base->default_op_16(1, 2, 3));
  base->default_op_17();
  EXPECT_EQ(base->default_op_18(1), -1);
  EXPECT_EQ(static_cast<Machine*>(base)->track_count, 1);
  base->destroy(1);
}

TEST(MachineInstances, AreIndependent) {
  MachineBase* a = CreateMachine();
  MachineBase* b = CreateMachine();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  a->set_track_count(5);
  EXPECT_EQ(static_cast<Machine*>(b)->track_count, 1);
  EXPECT_NE(a->global_values, b->global_values);
  a->destroy(1);
  b->destroy(1);
}

}  // namespace
