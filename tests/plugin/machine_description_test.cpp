// The description records exactly as the host reads them, byte by byte.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "plugin/entry_points.h"
#include "plugin/expected_parameters.h"
#include "plugin/parameter_table.h"

namespace {

// Reads the machine and parameter records as raw bytes at computed offsets, as a host with its own
// idea of the layout would, so a reordered or resized field fails even when the named members
// still hold the right values. The offsets are built from the reference size, which lets the same
// checks run with 4-byte and 8-byte references; the total sizes are pinned for 4-byte ones only.
// Row contents are compared with kExpectedParameters.
constexpr size_t kRef = sizeof(void*);

// Copying the bytes out avoids reading through a pointer of the wrong type or alignment.
int32_t int_at(const void* record, size_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

const void* ref_at(const void* record, size_t offset) {
  const void* value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

// With 4-byte references nothing needs padding; 8-byte ones align to 8.
size_t aligned(size_t offset) { return (offset + kRef - 1) / kRef * kRef; }

TEST(MachineDescription, HeaderFieldsSitWhereTheHostReadsThem) {
  const MachineInfo* info = GetInfo();
  ASSERT_EQ(info, GetInfo());
  // Seven integers fill bytes 0 to 27. The last two, 38 and 3, are the global and track parameter
  // counts and must agree with the 41 rows of the table.
  const int32_t ints[] = {1, 15, 0, 1, 16, 38, 3};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(int_at(info, 4 * i), ints[i]) << "field at " << 4 * i;
  const size_t param_table = aligned(28);
  EXPECT_EQ(ref_at(info, param_table), info->param_table);
  const size_t attribute_count = param_table + kRef;
  EXPECT_EQ(int_at(info, attribute_count), 0);
  // With 4-byte references the attribute count sits at 32, this table at 36 and the texts at 40.
  // With 8-byte ones they sit at 40, 48 and 56, because the references are padded to multiples of
  // 8.
  const size_t attribute_table = aligned(attribute_count + 4);
  EXPECT_EQ(ref_at(info, attribute_table), nullptr);
  const size_t texts = attribute_table + kRef;
  EXPECT_STREQ(static_cast<const char*>(ref_at(info, texts)), "zu tesslo");
  EXPECT_STREQ(static_cast<const char*>(ref_at(info, texts + kRef)), "tesslo");
  EXPECT_GT(std::strlen(static_cast<const char*>(ref_at(info, texts + 2 * kRef))), 0u);
  EXPECT_STREQ(static_cast<const char*>(ref_at(info, texts + 3 * kRef)), "About zu tesslo...");
  EXPECT_EQ(int_at(info, texts + 4 * kRef), 0);
  if (kRef == 4) {
    EXPECT_EQ(texts, 40u);
    EXPECT_EQ(sizeof(MachineInfo), 60u);
  }
}

class ParameterRow : public testing::TestWithParam<int> {};

TEST_P(ParameterRow, MatchesTheTable) {
  const int index = GetParam();
  const ExpectedParameter& want = kExpectedParameters[index];
  const ParameterInfo* row = GetInfo()->param_table[index];
  ASSERT_NE(row, nullptr);
  // Read the record as raw bytes: type, two text references, then five integers.
  EXPECT_EQ(int_at(row, 0), want.type);
  EXPECT_STREQ(static_cast<const char*>(ref_at(row, kRef)), want.name);
  EXPECT_STREQ(static_cast<const char*>(ref_at(row, 2 * kRef)), want.description);
  // The integers start at 12 or 24. The type takes a whole reference slot, since the name after it
  // must be aligned.
  const size_t ints = 3 * kRef;
  EXPECT_EQ(int_at(row, ints + 0), want.min);
  EXPECT_EQ(int_at(row, ints + 4), want.max);
  EXPECT_EQ(int_at(row, ints + 8), want.no_value);
  EXPECT_EQ(int_at(row, ints + 12), want.flags);
  EXPECT_EQ(int_at(row, ints + 16), want.default_value);
  // The record has no offset field, so the offset is checked through the function that the writers
  // of the blocks use.
  EXPECT_EQ(param_offset(index), want.offset);
  if (kRef == 4) {
    EXPECT_EQ(sizeof(ParameterInfo), 32u);
  }
}

// The range excludes 41. Parameter names become test names, so they must stay unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(All41, ParameterRow, testing::Range(0, 41), [](const auto& param) {
  return std::string(kExpectedParameters[param.param].name);
});

TEST(MachineDescription, GlobalBlockEndsWithReleaseAtByte56) {
  // Release starts at 56 and is one byte wide, which makes the block 57 bytes; Delay at 2 likewise
  // makes a track row 3 bytes.
  EXPECT_EQ(param_offset(37) + param_width(37), 57);
  EXPECT_EQ(param_offset(kParamCount - 1) + param_width(kParamCount - 1), 3);
}

}  // namespace
