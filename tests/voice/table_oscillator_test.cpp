// Checks the table oscillator's level choice, step correction and out-of-range frequencies.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "lane_test_support.h"
#include "params/oscillator_settings.h"
#include "previous_oscillator.h"
#include "test_tables.h"
#include "voice/oscillator_kernel.h"
#include "voice/oscillator_pair.h"
#include "voice/step_kernel.h"
#include "voice/table_oscillator.h"

namespace {

constexpr uint32_t kBit23 = uint32_t{1} << 23;
constexpr uint32_t kBit24 = uint32_t{1} << 24;

struct LevelCase {
  uint32_t increment;
  int level;
  int shift;
  uint32_t mask;
};

constexpr LevelCase kLevelCases[] = {
    {64, 0, 24, 0xffffffu},           {kBit23 - 1, 0, 24, 0xffffffu},
    {kBit23, 0, 24, 0xffffffu},       {kBit24 - 1, 0, 24, 0xffffffu},
    {kBit24, 1, 25, 0x1ffffffu},      {(kBit24 << 1) - 1, 1, 25, 0x1ffffffu},
    {kBit24 << 1, 2, 26, 0x3ffffffu}, {0x7fffffffu, 7, 31, 0x7fffffffu},
};

TEST(TableOscillatorLevel, IncrementPicksLevelShiftAndMask) {
  for (const LevelCase& c : kLevelCases) {
    const TableOscillator::Level lv = TableOscillator::level_for(c.increment);
    EXPECT_EQ(lv.level, c.level) << c.increment;
    EXPECT_EQ(lv.shift, c.shift) << c.increment;
    EXPECT_EQ(lv.mask, c.mask) << c.increment;
  }
}

// With a phase scale of 1 a frequency in Hz is the increment itself.
class TableOscillatorTest : public ::testing::Test {
 protected:
  TableOscillatorTest() {
    settings_.table = &table_;
    settings_.phase_scale = 1.0;
  }

  std::vector<float> render(TableOscillator& osc, int32_t total) {
    std::vector<float> out(static_cast<size_t>(total));
    for (int32_t i = 0; i < total; i += 32) {
      osc.render_block(out.data() + i, std::min<int32_t>(32, total - i));
    }
    return out;
  }

  WaveTable table_{};
  OscillatorSettings settings_;
};

TEST_F(TableOscillatorTest, RenderReadsTheLevelOfItsIncrement) {
  for (int level = 0; level < kTableLevels; ++level) {
    int16_t* samples = table_.level(level);
    for (int i = 0; i < kTableSlots; ++i) samples[i] = static_cast<int16_t>(1000 * (level + 1));
  }
  for (const LevelCase& c : kLevelCases) {
    if (c.increment < kBit23) continue;  // too slow to cross a table sample in this block
    TableOscillator osc(settings_);
    osc.set_frequency(c.increment);
    const std::vector<float> out = render(osc, 4096);
    // Once the first step has passed through the ring, the output is the level's value.
    EXPECT_EQ(out.back(), 1000.0f * static_cast<float>(c.level + 1)) << c.increment;
    EXPECT_EQ(osc.last_index(), osc.phase() >> c.shift) << c.increment;
  }
}

// From the zero state the first index change steps the held value from 0 to v; the 16
// outputs from that sample on are the kernel column of the crossing's sub-sample phase.
TEST_F(TableOscillatorTest, ConstantTableRisesThroughTheKernelThenHoldsExactly) {
  constexpr int16_t kValue = 8000;
  voice_test::fill_constant(table_, kValue);
  constexpr uint32_t kIncrements[] = {kBit23 + 12345u, kBit24 + 777777u, 3u << 28};
  for (const uint32_t increment : kIncrements) {
    TableOscillator osc(settings_);
    osc.set_frequency(increment);
    const std::vector<float> out = render(osc, 64);

    const int shift = TableOscillator::level_for(increment).shift;
    int crossing = 0;
    uint64_t phase = increment;
    while ((phase >> shift) == 0) {
      phase += increment;
      ++crossing;
    }
    const uint64_t since_boundary = phase - (uint64_t{1} << shift);
    const auto j = static_cast<int>((since_boundary / (increment >> 6)) & 63u);

    for (int i = 0; i < crossing; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f);
    for (int t = 0; t < kKernelTaps; ++t) {
      const int32_t expected = ((kStepKernel.at(t, j) * (kValue >> 3)) >> 4) >> 8;
      EXPECT_EQ(out[static_cast<size_t>(crossing + t)], static_cast<float>(expected))
          << "increment " << increment << " tap " << t;
    }
    // Half way up around the 8th output, then exactly v.
    EXPECT_LT(out[static_cast<size_t>(crossing + 6)], kValue / 2);
    EXPECT_GT(out[static_cast<size_t>(crossing + 8)], kValue / 2);
    for (size_t i = static_cast<size_t>(crossing + kKernelTaps); i < out.size(); ++i) {
      EXPECT_EQ(out[i], static_cast<float>(kValue)) << i;
    }
  }
}

TEST_F(TableOscillatorTest, EmptyBlockChangesNothing) {
  voice_test::fill_saw(table_, 8192.0);
  TableOscillator osc(settings_);
  osc.set_frequency(3.0e7);
  render(osc, 45);
  const uint32_t phase = osc.phase();
  const uint32_t last_index = osc.last_index();
  const int32_t last_value = osc.last_value();
  std::array<int32_t, 16> ring{};
  for (int k = 0; k < 16; ++k) ring[static_cast<size_t>(k)] = osc.pending(k);

  float sentinel = -1.0f;
  osc.render_block(&sentinel, 0);
  EXPECT_EQ(sentinel, -1.0f);
  EXPECT_EQ(osc.phase(), phase);
  EXPECT_EQ(osc.last_index(), last_index);
  EXPECT_EQ(osc.last_value(), last_value);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(osc.pending(k), ring[static_cast<size_t>(k)]);
}

TEST_F(TableOscillatorTest, NegativeFrequencyPlaysAtItsMagnitude) {
  voice_test::fill_saw(table_, 8192.0);
  TableOscillator down(settings_);
  TableOscillator up(settings_);
  down.set_frequency(-4.5e7);
  up.set_frequency(4.5e7);
  EXPECT_EQ(render(down, 300), render(up, 300));
}

TEST_F(TableOscillatorTest, TooSlowIncrementPlaysTheLeastValidOne) {
  voice_test::fill_saw(table_, 8192.0);
  TableOscillator least(settings_);
  least.set_frequency(64.0);
  const std::vector<float> expected = render(least, 2000);
  for (const double slow : {0.0, 1e-300, 5.0, 63.9}) {
    TableOscillator osc(settings_);
    osc.set_frequency(slow);
    EXPECT_EQ(render(osc, 2000), expected) << slow;
  }
}

// At or above half the sample rate, and for non-finite frequencies, the held value steps
// to 0 through the kernel (crossing at phase 0) and the output then stays exactly 0.
TEST_F(TableOscillatorTest, UnplayableFrequencyStepsToSilenceThroughTheKernel) {
  constexpr int16_t kValue = -12000;
  voice_test::fill_constant(table_, kValue);
  const double unplayable[] = {2147483648.0,
                               4.0e9,
                               1e300,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
  for (const double frequency : unplayable) {
    TableOscillator osc(settings_);
    osc.set_frequency(5.0e7);
    const std::vector<float> settled = render(osc, 64);
    ASSERT_EQ(settled.back(), static_cast<float>(kValue));
    const uint32_t phase = osc.phase();

    osc.set_frequency(frequency);
    const std::vector<float> out = render(osc, 64);
    for (int t = 0; t < kKernelTaps; ++t) {
      const int32_t step = (kStepKernel.at(t, 0) * ((0 - kValue) >> 3)) >> 4;
      EXPECT_EQ(out[static_cast<size_t>(t)], static_cast<float>((kValue * 256 + step) >> 8))
          << frequency << " tap " << t;
    }
    for (size_t i = kKernelTaps; i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f) << frequency;
    EXPECT_EQ(osc.phase(), phase);
  }
}

// Every frequency a voice can ask for, at 44100 Hz: bounded by the table's peak plus the
// kernel's overshoot, never NaN.
TEST(TableOscillatorRange, EveryVoiceFrequencyGivesFiniteBoundedSamples) {
  WaveTable table{};
  voice_test::fill_saw(table, 8192.0);
  OscillatorSettings settings;
  settings.table = &table;
  const double kHighest = 7902.13;
  const double frequencies[] = {
      -20.0, -1.0,           0.0,     1e-3,    2.0,
      440.0, 2.0 * kHighest, 22049.0, 22050.0, 4.0 * 2.0 * kHighest + 20.0,
      1e12};
  for (const double frequency : frequencies) {
    TableOscillator osc(settings);
    osc.set_frequency(440.0);
    std::vector<float> out(32);
    for (int block = 0; block < 100; ++block) {
      osc.set_frequency(block < 50 ? frequency : 440.0);
      osc.render_block(out.data(), 32);
      for (const float s : out) {
        ASSERT_TRUE(std::isfinite(s)) << frequency;
        ASSERT_LE(std::fabs(s), 1.5f * 8192.0f) << frequency;
      }
    }
  }
}

// The ring exactly as first described: slot by slot, one sample at a time.
struct LiteralRing {
  uint32_t phase = 0;
  uint32_t last_index = 0;
  int32_t last_value = 0;
  int32_t ring[16] = {};
  int32_t pos = 0;

  void add(int32_t step, uint32_t j) {
    const int32_t d = step >> 3;
    for (int t = 0; t < 16; ++t)
      ring[(pos + t) & 15] += (kStepKernel.at(t, static_cast<int>(j)) * d) >> 4;
  }

  float emit() {
    const auto out = static_cast<float>(ring[pos] >> 8);
    ring[pos] = last_value * 256;
    pos = (pos + 1) & 15;
    return out;
  }

  void render(const WaveTable& table, uint32_t increment, float* out, int count) {
    const int shift = std::max(24, static_cast<int>(std::bit_width(increment)));
    const int16_t* samples = table.level(shift - 24);
    const uint32_t mask = (uint32_t{1} << shift) - 1u;
    for (int i = 0; i < count; ++i) {
      phase += increment;
      const uint32_t index = phase >> shift;
      if (index != last_index) {
        add(samples[index] - last_value, ((phase & mask) / (increment >> 6)) & 63u);
        last_value = samples[index];
      }
      last_index = index;
      out[i] = emit();
    }
  }

  void render_silence(float* out, int count) {
    for (int i = 0; i < count; ++i) {
      if (last_value != 0) add(-last_value, 0);
      last_value = 0;
      out[i] = emit();
    }
  }
};

// The oscillator on the block loop of each instruction set.
class TableOscillatorKernelTest : public TableOscillatorTest,
                                  public testing::WithParamInterface<SimdLevel> {
 protected:
  void SetUp() override {
    if (!simd_level_available(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
};

// Blocks of every length, increments across all levels, table swaps and spells of silence:
// the block renderer matches the one-sample ring to the bit.
TEST_P(TableOscillatorKernelTest, BlockRenderMatchesTheSampleBySampleRing) {
  WaveTable other{};
  voice_test::fill_saw(table_, 8192.0);
  for (int16_t& s : other.samples)
    s = static_cast<int16_t>((&s - other.samples) * 37 % 20011 - 10005);
  TableOscillator osc(settings_, lane_kernels(GetParam()));
  LiteralRing model;
  uint32_t seed = 12345;
  std::array<float, 32> got{};
  std::array<float, 32> want{};
  for (int block = 0; block < 3000; ++block) {
    seed = seed * 1664525u + 1013904223u;
    const int count = static_cast<int>(seed >> 27);  // 0..31
    const int kind = static_cast<int>((seed >> 8) & 15);
    // Mostly playable increments spread over the levels, now and then silence.
    const uint32_t increment = std::max(64u, (seed >> 1) >> (seed & 7));
    const bool silent = kind == 0;
    settings_.table = (block / 50) % 2 == 0 ? &table_ : &other;
    osc.set_frequency(silent ? 3.0e9 : increment);
    osc.render_block(got.data(), count);
    if (silent) {
      model.render_silence(want.data(), count);
    } else {
      model.render(*settings_.table, increment, want.data(), count);
    }
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)])
          << "block " << block << " sample " << i;
    }
    for (int k = 0; k < 16; ++k)
      ASSERT_EQ(osc.pending(k), model.ring[(model.pos + k) & 15]) << block;
  }
}

// The block loop with its correction window in registers against the loop it replaced:
// random block lengths, increments over every level, table swaps, spells of silence,
// frequencies too slow or too fast to play, frequencies held for spells of blocks and
// phase scales that move under a held frequency (what the oscillator keeps of its
// increment must follow both). Every sample and the whole state agree to the bit, on
// every instruction set, and a twin that adds its blocks at a gain to samples already
// there gives what the previous loop's block added in a pass of its own gives.
TEST_P(TableOscillatorKernelTest, BlockLoopPlaysThePreviousLoopsBitsWrittenOrAdded) {
  WaveTable other{};
  voice_test::fill_saw(table_, 8192.0);
  // Full-scale steps from one sample to the next: the largest d the kernel meets.
  for (int16_t& s : other.samples)
    s = (&s - other.samples) % 2 == 0 ? int16_t{32767} : int16_t{-32768};
  TableOscillator osc(settings_, lane_kernels(GetParam()));
  TableOscillator adder(settings_, lane_kernels(GetParam()));
  voice_test::PreviousOscillator previous(settings_);
  uint32_t seed = 2024;
  std::array<float, 70> got{};
  std::array<float, 70> want{};
  std::array<float, 70> added{};
  int rounded = 0;  // sums that are not exact, so the rounding is put to the test
  for (int block = 0; block < 40000; ++block) {
    seed = seed * 1664525u + 1013904223u;
    const int count = static_cast<int>(seed >> 26) + (block % 7 == 0 ? 6 : 0);  // 0..69
    const int kind = static_cast<int>((seed >> 8) & 31);
    const uint32_t increment = std::max(1u, (seed >> 1) >> (seed & 7));
    double frequency = increment;
    if (kind == 0) frequency = 3.0e9;  // silence
    if (kind == 1) frequency = 20.0;   // too slow: the least increment
    if (kind == 2) frequency = -static_cast<double>(increment);
    settings_.table = (block / 64) % 3 == 0 ? &other : &table_;
    if (kind == 3) settings_.table = nullptr;
    if (block % 97 == 0) settings_.phase_scale = settings_.phase_scale == 1.0 ? 0.75 : 1.0;
    // Most blocks keep the frequency of the block before.
    if (kind < 8 || block % 5 == 0) {
      osc.set_frequency(frequency);
      adder.set_frequency(frequency);
      previous.set_frequency(frequency);
    }
    // What a main oscillator would have written, and a gain that is a float, now and then
    // 1 or negative.
    const auto gain = static_cast<float>(static_cast<int32_t>(seed % 2001) - 1000) / 617.0f;
    for (size_t i = 0; i < added.size(); ++i)
      added[i] = static_cast<float>(static_cast<int32_t>((seed >> (i % 16)) % 70001) - 35000);
    const std::array<float, 70> under = added;
    osc.render_block(got.data(), count);
    adder.add_block(added.data(), count, block % 11 == 0 ? 1.0 : gain);
    previous.render_block(want.data(), count);
    for (int i = 0; i < count; ++i) {
      const auto k = static_cast<size_t>(i);
      ASSERT_EQ(got[k], want[k]) << "block " << block << " sample " << i;
      const double product = (block % 11 == 0 ? 1.0 : static_cast<double>(gain)) * want[k];
      const auto sum = static_cast<float>(under[k] + product);
      ASSERT_EQ(added[k], sum) << "block " << block << " sample " << i;
      rounded += sum != under[k] + product ? 1 : 0;
    }
    for (size_t k = static_cast<size_t>(count); k < added.size(); ++k)
      ASSERT_EQ(added[k], under[k]) << "block " << block << " adds past its end at " << k;
    ASSERT_EQ(osc.phase(), previous.phase()) << block;
    ASSERT_EQ(osc.last_index(), previous.last_index()) << block;
    ASSERT_EQ(osc.last_value(), previous.last_value()) << block;
    for (int k = 0; k < 16; ++k) ASSERT_EQ(osc.pending(k), previous.pending(k)) << block;
    ASSERT_EQ(adder.phase(), previous.phase()) << block;
    for (int k = 0; k < 16; ++k) ASSERT_EQ(adder.pending(k), previous.pending(k)) << block;
  }
  EXPECT_GT(rounded, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, TableOscillatorKernelTest, testing::ValuesIn(lane_test::kLevels),
                         lane_test::level_name);

TEST_F(TableOscillatorTest, MissingTablePlaysSilence) {
  settings_.table = nullptr;
  TableOscillator osc(settings_);
  osc.set_frequency(1.0e7);
  for (const float s : render(osc, 100)) EXPECT_EQ(s, 0.0f);
}

// The pair adds the double oscillator at the level as a float, the product kept exact in
// double and the sum rounded once; at a level of exactly 0 the double oscillator stands
// still and later resumes where it stopped.
TEST_F(TableOscillatorTest, DoubleOscillatorAddsAtItsLevelAndWaitsAtZero) {
  voice_test::fill_saw(table_, 8192.0);
  OscillatorPair pair(settings_);
  pair.set_frequencies(3.1e7, 4.3e7);
  TableOscillator main_ref(settings_);
  TableOscillator double_ref(settings_);
  main_ref.set_frequency(3.1e7);
  double_ref.set_frequency(4.3e7);

  const double levels[] = {0.0, 0.3, 0.0, 0.0, 0.7, 0.3, 0.7, 0.3};
  int rounded_differently = 0;  // samples where a float product first would differ
  std::array<float, 32> out{};
  std::array<float, 32> main_out{};
  std::array<float, 32> double_out{};
  for (const double level : levels) {
    settings_.double_level.current = level;
    const uint32_t double_phase = pair.double_osc().phase();
    pair.render_block(out.data(), 32);
    main_ref.render_block(main_out.data(), 32);
    if (level == 0.0) {
      EXPECT_EQ(pair.double_osc().phase(), double_phase);
      EXPECT_EQ(out, main_out);
      continue;
    }
    double_ref.render_block(double_out.data(), 32);
    const auto gain = static_cast<float>(level);
    for (size_t i = 0; i < 32; ++i) {
      const auto once = static_cast<float>(main_out[i] + static_cast<double>(gain) * double_out[i]);
      EXPECT_EQ(out[i], once) << "level " << level << " at " << i;
      rounded_differently += once != main_out[i] + gain * double_out[i] ? 1 : 0;
    }
  }
  EXPECT_GT(rounded_differently, 0);
}

TEST(OscillatorPairNote, BaseNoteSetsTheNoteFrequency) {
  OscillatorSettings settings;
  OscillatorPair pair(settings);
  const struct {
    int32_t note;
    double hz;
  } cases[] = {{0x01, 8.1758}, {0x5A, 440.0}, {0x9C, 7902.13}};
  for (const auto& c : cases) {
    pair.set_base_note(c.note);
    EXPECT_NEAR(pair.base_frequency(), c.hz, c.hz * 1e-5) << c.note;
  }
}

}  // namespace

namespace {

// The sub-sample position is a quotient taken by multiplication: it must be the integer
// quotient for every spare width of a table level (1 .. 8), every divisor an increment
// gives there (1 .. 2^(26 - spare) - 1) and every phase fraction below 2^32, most of all
// just below, at and
// just above each multiple of the divisor, where a product a hair low or high would land
// on the wrong integer; the quotient mod 64 the block loop takes, scaled or not, too.
TEST(ExactQuotient, ProductGivesTheIntegerQuotientAtAndBesideEveryMultiple) {
  std::vector<uint32_t> divisors = {1, 2, 3, 5, 7, 63, 64, 65, 1000, 4095, 4097, 65535, 65537};
  for (uint32_t p = 2; p < 26; ++p) {
    divisors.push_back((1u << p) - 1);
    if (p < 25) divisors.push_back(1u << p);
    if (p < 25) divisors.push_back((1u << p) + 1);
  }
  uint64_t state = 99;
  auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 33);
  };
  for (const int32_t spare : {1, 2, 5, 8}) {
    const uint64_t limit = uint64_t{1} << (32 - spare);  // n below it, n << spare below 2^32
    const uint32_t below = 1u << (26 - spare);
    std::vector<uint32_t> ds;
    for (const uint32_t d : divisors) {
      if (d < below) ds.push_back(d);
    }
    for (int r = 0; r < 100; ++r) ds.push_back(1 + next() % (below - 1));
    for (const uint32_t d : ds) {
      const oscillator_kernel::ExactQuotient<void> quotient(d, spare);
      const uint64_t last = (limit - 1) / d;
      // Multiples at the bottom, at the top and at random in between.
      std::vector<uint64_t> ks = {0, 1, 2, last - 1, last};
      for (int r = 0; r < 64; ++r) ks.push_back(next() % (last + 1));
      for (const uint64_t k : ks) {
        for (const int64_t offset :
             {int64_t{-1}, int64_t{0}, int64_t{1}, static_cast<int64_t>(d) - 1}) {
          const int64_t n = static_cast<int64_t>(k * d) + offset;
          if (n < 0 || n >= static_cast<int64_t>(limit)) continue;
          const auto x = static_cast<uint32_t>(n << spare);
          const auto want = static_cast<uint32_t>(n / d);
          ASSERT_EQ(quotient(x), want) << n << " / " << d << " spare " << spare;
          ASSERT_EQ(quotient.sixty_fourths<0>(x), want & 63u) << n << " / " << d;
          ASSERT_EQ(quotient.sixty_fourths<7>(x), (want & 63u) << 7) << n << " / " << d;
        }
      }
    }
  }
}

}  // namespace
