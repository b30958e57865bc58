// Tests of the phase noise table's shift register.
#include <gtest/gtest.h>

#include "wavesynth/phase_noise_table.h"

namespace {

// Each entry is the one before it shifted right by one, with a new bit entering at bit 22:
// 0x2F48E0 >> 1 is 0x17A470, and a new 1 makes it 0x57A470.
TEST(PhaseNoiseTableTest, TellingEntriesMatch) {
  const PhaseNoiseTable noise;
  const struct {
    int32_t index;
    int32_t value;
  } cases[] = {{0, 0x5E91C0},  {1, 0x2F48E0},   {2, 0x57A470},   {3, 0x6BD238},  {8, 0x675E91},
               {64, 0x3DFBBF}, {106, 0x3FFFFF}, {127, 0x7FFFFD}, {128, 0x7FFFFE}};
  for (const auto& c : cases) EXPECT_EQ(noise[c.index], c.value) << "entry " << c.index;
}

TEST(PhaseNoiseTableTest, OrFeedbackSaturatesTheLaterEntries) {
  const PhaseNoiseTable noise;
  for (int32_t i = 0; i < PhaseNoiseTable::kEntries; ++i) {
    EXPECT_GE(noise[i], 0) << "entry " << i;
    EXPECT_LE(noise[i], 0x7FFFFF) << "entry " << i;
    // Entry 106 brings in a 0 at bit 22, which moves down one place per entry, reaches bit 0 at
    // entry 128 and is shifted out at 129.
    if (i >= 129) {
      EXPECT_EQ(noise[i], 0x7FFFFF) << "entry " << i;
    }
  }
}

}  // namespace
