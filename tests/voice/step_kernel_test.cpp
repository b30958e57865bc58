// Checks the step kernel against its telling values and exact landmarks.
#include <algorithm>
#include <gtest/gtest.h>

#include "voice/step_kernel.h"

namespace {

// The first and last phase of a tap, with the quarter points between.
constexpr int kColumns[5] = {0, 16, 32, 48, 63};

struct TellingRow {
  int tap;
  int values[5];  // at the phases of kColumns
};

// The kernel's reference values; the generating rule reproduces each within 3 units.
constexpr TellingRow kTelling[] = {
    {0, {1, 4, 6, 5, 0}},
    {1, {-1, -15, -40, -73, -108}},
    {2, {-110, -140, -148, -119, -48}},
    {3, {-42, 88, 261, 450, 604}},
    {4, {612, 695, 642, 413, 24}},
    {5, {-7, -590, -1259, -1885, -2285}},
    {6, {-2302, -2320, -1757, -467, 1474}},
    {7, {1630, 4530, 8137, 12264, 16384}},
    {8, {16661, 21039, 25114, 28641, 31293}},
    {9, {31444, 33439, 34631, 35113, 35052}},
    {10, {35034, 34582, 33942, 33278, 32743}},
    {11, {32712, 32315, 32109, 32076, 32163}},
    {12, {32172, 32340, 32529, 32698, 32815}},
    {13, {32821, 32892, 32916, 32904, 32875}},
    {14, {32872, 32836, 32803, 32780, 32767}},
    {15, {32767, 32761, 32762, 32764, 32768}},
};

TEST(StepKernel, TellingValuesWithinThreeUnits) {
  for (const TellingRow& row : kTelling) {
    for (int c = 0; c < 5; ++c) {
      EXPECT_NEAR(kStepKernel.at(row.tap, kColumns[c]), row.values[c], 3)
          << "tap " << row.tap << " phase " << kColumns[c];
    }
  }
}

// These are entries 511 and 1023, the centre and the end. The end must be a full 32768, since the
// oscillator computes (32768 * d) >> 4 with d an eighth of the step, which is exactly 256 times
// the step when 8 divides it.
TEST(StepKernel, MidpointAndEndAreExact) {
  EXPECT_EQ(kStepKernel.at(7, 63), 16384);
  EXPECT_EQ(kStepKernel.at(15, 63), 32768);
}

// Pairs run from 510 and 512 out to 0 and 1022. The centre is left out because twice 16384 is
// 32768, one too many, and entry 1023 has no partner.
TEST(StepKernel, MirroredEntriesSumToOneStepLessOne) {
  for (int d = 1; d <= 511; ++d) {
    EXPECT_EQ(kStepKernel.entries[511 + d] + kStepKernel.entries[511 - d], 32767) << "d " << d;
  }
}

// Entries lie tap by tap, 64 phases each, so dividing an offset by kKernelPhases gives its tap.
// The extremes mirror each other: -2373 + 35140 = 32767.
TEST(StepKernel, DeepestUndershootAndHighestOvershootSitInTheirTaps) {
  const int32_t* begin = kStepKernel.entries;
  const int32_t* end = begin + kKernelTaps * kKernelPhases;
  const int32_t* lowest = std::min_element(begin, end);
  const int32_t* highest = std::max_element(begin, end);
  EXPECT_EQ(*lowest, -2373);
  EXPECT_EQ((lowest - begin) / kKernelPhases, 6);
  EXPECT_EQ(*highest, 35140);
  EXPECT_EQ((highest - begin) / kKernelPhases, 9);
}

}  // namespace
