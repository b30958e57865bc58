// Tests of the table build: golden tables, closed forms and the limits of its inputs.
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "wavesynth/naive_dft.h"
#include "wavesynth/previous_table_builder.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_helpers.h"

namespace {

constexpr ShapeValues kDefaultRamp{0, 0, 0, 32767, 0};
// Stored samples are truncated toward zero, so they sit within one unit of the exact value;
// the float arithmetic of a build adds far less than the extra hundredth.
constexpr double kOneUnit = 1.01;

int32_t level_length(int level) { return 256 >> level; }

Packed ramp_spectrum() {
  std::array<double, 256> ramp{};
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = -8192.0 + 64.0 * i;
  return naive_forward(ramp.data());
}

double mean_of_level(const WaveTable& t, int level) {
  double sum = 0.0;
  for (int j = 0; j < level_length(level); ++j) sum += t.level(level)[j];
  return sum / level_length(level);
}

class TableBuilderTest : public ::testing::Test {
 protected:
  TableMaker maker;
};

struct ReferenceLevel {
  const char* name;
  ShapeValues values;
  int level;
  std::vector<int16_t> samples;  // the level's first samples
};

TEST_F(TableBuilderTest, ReferenceTablesMatchWithinOneUnit) {
  constexpr ShapeValues kShapedRamp{0, 12000, 20000, 16000, 9000};
  constexpr ShapeValues kShapedPulse{1, 0, 32767, 32767, 0};
  const std::vector<int16_t> mean_only(8, -385);
  const ReferenceLevel cases[] = {
      {"shaped ramp, level 0", kShapedRamp, 0, {5414, 5694, 5799, 5591, 5438, 5069, 4742, 4277}},
      {"shaped ramp, level 5", kShapedRamp, 5, mean_only},
      {"shaped ramp, level 6", kShapedRamp, 6, {-385, -385, -385, -385}},
      {"shaped ramp, level 7", kShapedRamp, 7, {-385, -385}},
      {"shaped pulse, level 0", kShapedPulse, 0, {7504, 7500, 7496, 7492, 7488, 7484, 7479, 7475}},
      {"shaped pulse, level 5", kShapedPulse, 5, {-382, 8594, 7353, 7455, 8516, 6861, 9867, -6019}},
      {"shaped pulse, level 7", kShapedPulse, 7, {5280, 5280}},
  };
  for (const ReferenceLevel& c : cases) {
    SCOPED_TRACE(c.name);
    const WaveTable t = maker.make(c.values);
    for (size_t j = 0; j < c.samples.size(); ++j) {
      EXPECT_NEAR(t.level(c.level)[j], c.samples[j], 1) << "sample " << j;
    }
  }
}

TEST_F(TableBuilderTest, DefaultRampLevelsAreTheRampLimitedToTheirHarmonics) {
  const WaveTable t = maker.make(kDefaultRamp);
  const Packed ramp = ramp_spectrum();
  for (int level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    // Bins 0..count of the ramp at the table's own scale; no sine part on the top bin.
    const int count = 128 >> level;
    Packed limited{};
    for (int k = 0; k <= count; ++k)
      limited[static_cast<size_t>(k)] = ramp[static_cast<size_t>(k)] / 256.0;
    for (int k = 1; k < count; ++k) {
      limited[static_cast<size_t>(128 + k)] = ramp[static_cast<size_t>(128 + k)] / 256.0;
    }
    if (count < 128) {
      // A top bin below 128 is read twice by the inverse, a real bin 128 once.
      limited[static_cast<size_t>(count)] = ramp[static_cast<size_t>(count)] / 256.0;
    }
    const Packed wave = naive_inverse(limited.data());
    for (int j = 0; j < level_length(level); ++j) {
      EXPECT_NEAR(t.level(level)[j], wave[static_cast<size_t>(j << level)], kOneUnit)
          << "sample " << j;
    }
  }
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(t.level(0)[i], -8192 + 64 * i, 1) << "sample " << i;
  EXPECT_NEAR(t.level(7)[0], -32, 1);
}

TEST_F(TableBuilderTest, TopLevelHoldsTheMeanOfTheShapedWave) {
  const ShapeValues cases[] = {kDefaultRamp,
                               {0, 20000, 5000, 3000, 0},
                               {1, 30000, 32767, 32767, 32767},
                               {1, 4096, 0, 100, 700}};
  for (const ShapeValues& v : cases) {
    SCOPED_TRACE(testing::Message() << v.mode << " " << v.shape << " " << v.strength << " "
                                    << v.width << " " << v.shift);
    const WaveTable t = maker.make(v);
    EXPECT_EQ(t.level(7)[0], t.level(7)[1]);
    // Level 0 keeps the mean whatever the shift, each of its samples within one unit.
    EXPECT_NEAR(t.level(7)[0], mean_of_level(t, 0), kOneUnit);
  }
}

TEST_F(TableBuilderTest, ShiftPastOneBinLeavesLevelSixOnlyTheMean) {
  const struct {
    int32_t shift;
    bool mean_only;
  } cases[] = {{2184, false}, {2185, true}};  // 0.9998 and 1.0002 bins
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    const WaveTable t = maker.make({0, 0, 0, 32767, c.shift});
    bool all_mean = true;
    for (int j = 0; j < 4; ++j) all_mean = all_mean && t.level(6)[j] == t.level(7)[0];
    EXPECT_EQ(all_mean, c.mean_only);
  }
}

TEST_F(TableBuilderTest, FullShiftEmptiesTheLowestFifteenBins) {
  const WaveTable t = maker.make({0, 0, 0, 32767, 32767});
  const Packed spectrum = naive_forward(t.level(0));
  // The truncation of 256 samples leaves noise of a few tens per bin; the ramp's
  // fundamental, now in bin 16, is about 667000.
  for (int k = 1; k <= 15; ++k) {
    EXPECT_LT(std::hypot(spectrum[static_cast<size_t>(k)], spectrum[static_cast<size_t>(128 + k)]),
              100.0)
        << "bin " << k;
  }
  EXPECT_GT(std::hypot(spectrum[16], spectrum[144]), 600000.0);
}

TEST_F(TableBuilderTest, ZeroWidthReadsASingleSineThroughItself) {
  const WaveTable t = maker.make({0, 0, 0, 0, 0});
  // Before the lookup only the mean, harmonic 1 and bin 128 of the ramp are left.
  const Packed ramp = ramp_spectrum();
  Packed kept{};
  kept[0] = ramp[0] / 256.0;
  kept[1] = ramp[1] / 256.0;
  kept[129] = ramp[129] / 256.0;
  kept[128] = ramp[128] / 256.0;
  const Packed a = naive_inverse(kept.data());
  // Read back at position 128 + v / 64 of the same cycle, interpolated and wrapped.
  for (int i = 0; i < 256; ++i) {
    const double p = a[static_cast<size_t>(i)] / 64.0 + 128.0;
    const double n = std::floor(p);
    const double lo = a[static_cast<size_t>(static_cast<int>(n) & 255)];
    const double hi = a[static_cast<size_t>((static_cast<int>(n) + 1) & 255)];
    EXPECT_NEAR(t.level(0)[i], lo + (p - n) * (hi - lo), kOneUnit) << "sample " << i;
  }
}

TEST_F(TableBuilderTest, PulseWrapsRoundInTheSelfLookup) {
  const WaveTable t = maker.make({1, 0, 0, 32767, 0});
  // Sample 42 (8192) points one past the end, to sample 0; sample 43 (8184) points
  // between samples 255 and 0: 6488 + 0.875 * (-8192 - 6488).
  EXPECT_NEAR(t.level(0)[42], -8192, 1);
  EXPECT_NEAR(t.level(0)[43], -6357, 1);
}

TEST_F(TableBuilderTest, SamplesBeyondSixteenBitsSaturate) {
  // This combination computes sample 236 of level 0 at about 33961.
  const WaveTable t = maker.make({1, 4096, 16415, 32767, 8745});
  EXPECT_EQ(t.level(0)[236], 32767);
}

TEST(TableSampleTest, ConversionTruncatesTowardZeroAndSaturates) {
  const struct {
    float value;
    int16_t sample;
  } cases[] = {{33961.4f, 32767},   {32767.0f, 32767},   {32766.9f, 32766},
               {1.9f, 1},           {-1.9f, -1},         {-32767.5f, -32767},
               {-32768.0f, -32768}, {-40000.0f, -32768}, {0.4f, 0}};
  for (const auto& c : cases) EXPECT_EQ(to_table_sample(c.value), c.sample) << c.value;
}

TEST_F(TableBuilderTest, OutOfRangeShapeValuesBuildAsTheNearestLimit) {
  constexpr ShapeValues kBase{1, 9000, 12000, 20000, 3000};
  const struct {
    const char* name;
    int32_t ShapeValues::*field;
    int32_t outside;
    int32_t limit;
  } cases[] = {
      {"shape word 65534", &ShapeValues::shape, -2, 0},
      {"strength word 32768", &ShapeValues::strength, -32768, 0},
      {"width above range", &ShapeValues::width, 40000, 32767},
      {"shift word 40000", &ShapeValues::shift, -25536, 0},
      {"shift above range", &ShapeValues::shift, 70000, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeValues outside = kBase;
    outside.*c.field = c.outside;
    ShapeValues limit = kBase;
    limit.*c.field = c.limit;
    const WaveTable got = maker.make(outside);
    const WaveTable want = maker.make(limit);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(WaveTable)), 0);
  }
}

struct BandLimitCase {
  const char* name;
  int32_t shift;
  int level;
  std::vector<std::pair<int, float>> input;    // slot, value; all other slots 0
  std::vector<std::pair<int, double>> output;  // slot, value; all other slots 0
};

TEST(ShiftAndBandLimitTest, HarmonicsLandOnTheirShiftedBins) {
  // Shift 16383 moves by 7.49977 bins: 0.50023 of each harmonic on the lower bin.
  const double upper = 16383 * 15.0 / 32767.0 - 7.0;
  const double lower = 1.0 - upper;
  const BandLimitCase cases[] = {
      {"no shift keeps the bins up to the limit",
       0,
       2,
       {{0, 3.0f}, {5, 1.0f}, {133, 2.0f}, {32, 4.0f}, {160, 5.0f}, {33, 6.0f}, {159, 7.0f}},
       {{0, 3.0}, {5, 1.0}, {133, 2.0}, {32, 4.0}, {159, 7.0}}},
      {"full shift moves harmonics 1..112 up 15 bins and keeps the mean",
       32767,
       0,
       {{0, 9.0f},
        {1, 1.0f},
        {129, 2.0f},
        {112, 3.0f},
        {240, 4.0f},
        {113, 5.0f},
        {241, 6.0f},
        {114, 7.0f}},
       {{0, 9.0}, {16, 1.0}, {144, 2.0}, {127, 3.0}, {255, 4.0}, {128, 5.0}}},
      {"a fractional shift splits a harmonic over two bins",
       16383,
       0,
       {{10, 1.0f}, {138, 2.0f}},
       {{17, lower}, {18, upper}, {145, 2.0 * lower}, {146, 2.0 * upper}}},
      {"the first harmonic past the limit lends its lower real share to the top bin",
       16383,
       3,
       {{8, 1.0f}, {9, 2.0f}, {137, 3.0f}},
       {{15, lower}, {16, upper + 2.0 * lower}}},
      {"a sine share on bin 128 is dropped", 16383, 0, {{248, 1.0f}}, {{255, lower}}},
      {"only the mean survives once the shift reaches the limit",
       2185,
       6,
       {{0, 3.0f}, {1, 1.0f}, {129, 1.0f}},
       {{0, 3.0}}},
  };
  for (const BandLimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<float, 256> in{};
    for (const auto& [slot, value] : c.input) in[static_cast<size_t>(slot)] = value;
    std::array<float, 256> out;
    out.fill(99.0f);
    shift_and_band_limit(in.data(), c.shift, 128 >> c.level, out.data());
    std::array<double, 256> want{};
    for (const auto& [slot, value] : c.output) want[static_cast<size_t>(slot)] = value;
    for (size_t slot = 0; slot < 256; ++slot)
      EXPECT_NEAR(out[slot], want[slot], 1e-6) << "slot " << slot;
  }
}

}  // namespace

namespace {

// Each vector level of the builder's kernels, skipped where this CPU or build lacks it.
class TableBuilderLanes : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!table_kernels_run(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
};

// Random shape values over their whole range, their ends, and values a word read as signed
// can bring: every table comes out as the builder before its lanes made it, bit for bit,
// in every level's cycle.
TEST_P(TableBuilderLanes, EveryTableIsThePreviousBuildersBitForBit) {
  TableBuilder builder(GetParam());
  wavesynth_test::PreviousTableBuilder previous;
  WaveTable got{};
  WaveTable want{};
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int32_t>(state >> 33);
  };
  auto any_value = [&] {
    const int32_t ends[] = {0, 1, 32766, 32767, 16384, -5, 40000};
    return next() % 5 == 0 ? ends[next() % 7] : next() % 32768;
  };
  for (int32_t build = 0; build < 3000; ++build) {
    OscillatorSettings s;
    s.mode = next() % 3;
    s.shape.current = any_value();
    s.strength.current = any_value();
    s.width.current = any_value();
    s.shift.current = any_value();
    builder.build(s, got);
    previous.build(s, want);
    for (int level = 0; level < kTableLevels; ++level) {
      ASSERT_EQ(std::memcmp(got.level(level), want.level(level),
                            sizeof(int16_t) * static_cast<size_t>(kTableSlots >> level)),
                0)
          << "build " << build << " level " << level << ": mode " << s.mode << " shape "
          << s.shape.current << " strength " << s.strength.current << " width " << s.width.current
          << " shift " << s.shift.current;
    }
  }
}

// A build that moves one value keeps some of the last build's work: a run of builds, each
// moving one value (or none) from the last, makes every table as a fresh build would.
TEST_P(TableBuilderLanes, BuildsThatMoveOneValueMatchFreshBuilds) {
  TableBuilder builder(GetParam());
  WaveTable got{};
  WaveTable want{};
  uint64_t state = 777;
  auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int32_t>(state >> 33);
  };
  OscillatorSettings s;
  s.shape.current = 12000;
  s.strength.current = 20000;
  s.width.current = 16000;
  s.shift.current = 1000;
  for (int32_t build = 0; build < 600; ++build) {
    int32_t* values[] = {&s.mode, &s.shape.current, &s.strength.current, &s.width.current,
                         &s.shift.current};
    const int32_t which = next() % 6;
    if (which == 0) {
      s.mode = next() % 3;
    } else if (which < 5) {
      *values[which] = next() % 32768;
    }
    builder.build(s, got);
    wavesynth_test::PreviousTableBuilder fresh;
    fresh.build(s, want);
    for (int level = 0; level < kTableLevels; ++level) {
      ASSERT_EQ(std::memcmp(got.level(level), want.level(level),
                            sizeof(int16_t) * static_cast<size_t>(kTableSlots >> level)),
                0)
          << "build " << build << " level " << level << " after moving value " << which;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, TableBuilderLanes, testing::ValuesIn(kTableLevelsToTest),
                         table_level_name);

}  // namespace
