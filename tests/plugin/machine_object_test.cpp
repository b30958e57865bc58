// Header references, what a new instance plays, commands and the track count of an instance.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/machine_driver.h"
#include "plugin/platform.h"

namespace {

// Checks one machine instance from outside: where its header points, what it answers before and
// after being initialised, its commands, its track count and its default operations. The fixture
// creates a bare instance per test and releases it afterwards, while MachineDriver is used where
// sound is needed. Messages are caught by swapping in a sink that copies the caption and text into
// a file-level record, which must be cleared before use and the former sink put back after.
struct Message {
  std::string caption;
  std::string text;
  int count = 0;
};
// The sink is a plain function without a context argument, so its result has to live at file
// level.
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
  // This also runs when the assertion in SetUp fails, hence the null check.
  void TearDown() override {
    if (base != nullptr) base->destroy(1);
  }
  MachineBase* base = nullptr;
  Machine* machine = nullptr;
};

TEST_F(MachineObject, HeaderRefersToItsOwnBlocks) {
  const auto* start = reinterpret_cast<const uint8_t*>(base);
  // The track rows follow the 57 global bytes directly, at 81 or 101, with no padding between the
  // blocks.
  const size_t blocks = sizeof(void*) == 4 ? 24 : 44;
  EXPECT_EQ(base->global_values, start + blocks);
  EXPECT_EQ(base->track_values, start + blocks + 57);
  EXPECT_EQ(base->global_values, base->global_block);
  EXPECT_EQ(base->track_values, base->track_rows);
}

// Until the host sets a track count, a note on track 0 sounds and one on track 1 does not.
TEST(MachineObjectPlays, OneTrackUntilTheHostSetsTheCount) {
  // The driver's start() is avoided here because it sets a track count itself, which would hide
  // the count a new instance begins with.
  for (const int32_t track : {0, 1}) {
    MachineDriver driver;
    driver.base->initialise(0);
    driver.write_defaults();
    driver.note(track, 0x5A, 128);
    driver.tick();
    // Filled with ones so that silence has to be written, not just left over.
    std::vector<float> out(512, 1.0f);
    EXPECT_EQ(driver.render(out.data(), 512), track == 0) << track;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f) == 512, track != 0) << track;
  }
}

TEST_F(MachineObject, HoldsNoTableBeforeInitialise) {
  EXPECT_EQ(MachineTestView(*machine).table_store().size(), 0);
}

TEST_F(MachineObject, AboutCommandShowsTheNameAndVersion) {
  const MessageSink previous = set_message_sink(capture);
  captured = {};
  // Only command 0 shows the message; its neighbours on both sides must do nothing.
  base->run_command(1);
  base->run_command(-1);
  EXPECT_EQ(captured.count, 0);
  base->run_command(0);
  set_message_sink(previous);
  EXPECT_EQ(captured.count, 1);
  EXPECT_EQ(captured.caption, "About zu tesslo");
  EXPECT_EQ(captured.text, "zu tesslo beta 2\n\n");
}

// Counts below 0 become 0 and those above 16 become 16. Zero itself is valid and leaves no track
// active.
TEST_F(MachineObject, TrackCountIsClampedToTheVoices) {
  const int32_t asked[] = {0, 1, 16, 17, -1, 1000, INT32_MIN, INT32_MAX, 7};
  const int32_t kept[] = {0, 1, 16, 16, 0, 16, 0, 16, 7};
  for (size_t i = 0; i < std::size(asked); ++i) {
    base->set_track_count(asked[i]);
    EXPECT_EQ(MachineTestView(*machine).track_count(), kept[i]) << asked[i];
  }
}

TEST_F(MachineObject, DescribesValuesThroughItsSlot) {
  EXPECT_STREQ(base->describe_value(1, 16384), "0.5000");
  // Index 38 is the first track parameter, and those have no text.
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
  base->destroy(1);
}

TEST(MachineInstances, AreIndependent) {
  MachineBase* a = CreateMachine();
  MachineBase* b = CreateMachine();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The other instance must keep the starting count of 1; state shared between instances would
  // show 5 there.
  a->set_track_count(5);
  EXPECT_EQ(MachineTestView(*static_cast<Machine*>(b)).track_count(), 1);
  EXPECT_NE(a->global_values, b->global_values);
  a->destroy(1);
  b->destroy(1);
}

}  // namespace
