// Tests of the 256-point real FFT against direct summation and closed forms.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

#include "wavesynth/naive_dft.h"
#include "wavesynth/real_fft.h"

namespace {

using Signal = std::array<float, 256>;

// The seed repeats a signal within one standard library, but the standard does not fix how
// uniform_real_distribution maps the generator's output. Tests should therefore compare against a
// reference computed from the same signal, not against stored samples.
Signal random_signal(uint32_t seed, double scale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-scale, scale);
  Signal s{};
  for (float& v : s) v = static_cast<float>(value(rng));
  return s;
}

// Euclidean distance between two arrays relative to the length of the reference.
double relative_error(const Signal& got, const Packed& want) {
  // Sums in double, so the measurement adds almost nothing to the float error it measures. An
  // all-zero reference would give a division by zero, so callers need a signal with some energy.
  double diff = 0.0;
  double norm = 0.0;
  for (size_t i = 0; i < 256; ++i) {
    diff += (got[i] - want[i]) * (got[i] - want[i]);
    norm += want[i] * want[i];
  }
  return std::sqrt(diff / norm);
}

// GoogleTest constructs a new fixture for each test, so out starts at zero there; within a test it
// keeps the previous iteration's values until they are overwritten.
class RealFftTest : public ::testing::Test {
 protected:
  RealFft fft;
  Signal out{};
};

// Float carries 24 bits (6e-8); eight passes of rounding measure about 9e-8.
constexpr double kFloatRelative = 3e-7;

TEST_F(RealFftTest, ForwardMatchesDirectSummationOnRandomSignals) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const Signal x = random_signal(seed, 8192.0);
    fft.forward(x.data(), out.data());
    EXPECT_LT(relative_error(out, naive_forward(x.data())), kFloatRelative);
  }
}

// Any 256 values form a valid packed spectrum, because the sine parts that are always zero, those
// of bins 0 and 128, have no slot. Random filling therefore needs no symmetry step.
TEST_F(RealFftTest, InverseMatchesDirectSynthesisOnRandomSpectra) {
  for (uint32_t seed : {5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    const Signal spectrum = random_signal(seed, 100.0);
    fft.inverse(spectrum.data(), out.data());
    EXPECT_LT(relative_error(out, naive_inverse(spectrum.data())), kFloatRelative);
  }
}

struct ForwardCase {
  const char* name;
  std::function<double(int)> signal;
  int slot;
  float value;
};

// The forward transform is unscaled: a constant 1 sums to 256, while a unit sine or cosine sums
// its own square to 256 / 2 = 128. The sine part of harmonic 1 sits at slot 128 + 1 = 129 and is
// positive, which pins the sign convention too.
TEST_F(RealFftTest, PureSignalsFillOnlyTheirOwnSlot) {
  const double kTurn = 2.0 * std::numbers::pi / 256.0;
  const ForwardCase cases[] = {
      {"constant 1", [](int) { return 1.0; }, 0, 256.0f},
      {"alternating", [](int n) { return n % 2 == 0 ? 1.0 : -1.0; }, 128, 256.0f},
      {"sine of harmonic 1", [&](int n) { return std::sin(kTurn * n); }, 129, 128.0f},
      {"cosine of harmonic 3", [&](int n) { return std::cos(kTurn * 3 * n); }, 3, 128.0f},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Signal x{};
    for (int n = 0; n < 256; ++n) x[static_cast<size_t>(n)] = static_cast<float>(c.signal(n));
    fft.forward(x.data(), out.data());
    for (int k = 0; k < 256; ++k) {
      const float want = k == c.slot ? c.value : 0.0f;
      EXPECT_NEAR(out[static_cast<size_t>(k)], want, 1e-4) << "slot " << k;
    }
  }
}

struct InverseCase {
  const char* name;
  int slot;
  std::function<double(int)> signal;
};

// Harmonics 1..127 count twice in the inverse, hence the factor 2.0, while bins 0 and 128 count
// once. Slot 133 is 128 + 5, the sine part of harmonic 5.
TEST_F(RealFftTest, SingleBinSpectraGiveTheirClosedForms) {
  const double kTurn = 2.0 * std::numbers::pi / 256.0;
  const InverseCase cases[] = {
      {"mean", 0, [](int) { return 1.0; }},
      {"real part of harmonic 1", 1, [&](int n) { return 2.0 * std::cos(kTurn * n); }},
      {"sine part of harmonic 5", 133, [&](int n) { return 2.0 * std::sin(kTurn * 5 * n); }},
      {"bin 128", 128, [](int n) { return n % 2 == 0 ? 1.0 : -1.0; }},
  };
  for (const InverseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Signal spectrum{};
    spectrum[static_cast<size_t>(c.slot)] = 1.0f;
    fft.inverse(spectrum.data(), out.data());
    for (int n = 0; n < 256; ++n) {
      EXPECT_NEAR(out[static_cast<size_t>(n)], c.signal(n), 1e-6) << "sample " << n;
    }
  }
}

// Forward and inverse together multiply the signal by 256: a unit cosine gives 128 in its slot,
// and the inverse doubles that. normalise has to take this factor out before the comparison.
TEST_F(RealFftTest, NormalisedRoundTripGivesTheSignalBack) {
  for (uint32_t seed : {9u, 10u, 11u}) {
    SCOPED_TRACE(seed);
    const Signal x = random_signal(seed, 8192.0);
    Signal spectrum{};
    fft.forward(x.data(), spectrum.data());
    fft.inverse(spectrum.data(), out.data());
    RealFft::normalise(out.data());
    // A few units in the last place of the signal's largest magnitude.
    const double peak = std::abs(*std::max_element(
        x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    // For a peak close to 8192 this is about 8192 * 2^-23 = 0.00098, so the tolerance below is
    // about 0.0039 for each sample, however small that sample is.
    const double ulp = peak * std::numeric_limits<float>::epsilon();
    for (size_t n = 0; n < 256; ++n) EXPECT_NEAR(out[n], x[n], 4.0 * ulp) << "sample " << n;
  }
}

TEST_F(RealFftTest, DecimatedInverseGivesTheSameSamplesAsTheWholeInverse) {
  const Signal spectrum = random_signal(12, 1000.0);
  Signal whole{};
  fft.inverse(spectrum.data(), whole.data());
  for (int32_t level = 0; level < 8; ++level) {
    SCOPED_TRACE(level);
    // The positions of one level are a subset of those of the level before, so without clearing,
    // correct samples left from the last pass would hide a missing write.
    out.fill(0.0f);
    fft.inverse_decimated(spectrum.data(), out.data(), level);
    for (int32_t j = 0; j < (256 >> level); ++j) {
      // Samples stay at their full-cycle positions instead of being packed together: level 3
      // checks 0, 8, 16 up to 248. Nothing is asserted about the slots between.
      const auto n = static_cast<size_t>(j << level);
      EXPECT_EQ(out[n], whole[n]) << "sample " << n;  // bit for bit
    }
  }
}

TEST_F(RealFftTest, BitReverseReversesSixBits) {
  ASSERT_EQ(fft.bit_reverse.size(), 64u);
  for (int32_t i = 0; i < 64; ++i) {
    int32_t reversed = 0;
    // Bit 0 moves to bit 5, bit 1 to bit 4 and so on: 3 is 000011, which becomes 110000, or 48.
    for (int bit = 0; bit < 6; ++bit) reversed |= ((i >> bit) & 1) << (5 - bit);
    EXPECT_EQ(fft.bit_reverse[static_cast<size_t>(i)], reversed) << "entry " << i;
  }
  EXPECT_EQ(fft.bit_reverse[1], 32);
  EXPECT_EQ(fft.bit_reverse[3], 48);
  EXPECT_EQ(fft.bit_reverse[63], 63);
}

// The quarter cycle is stored without its end point: entry 64 would be cos(pi / 2) = 0, and the
// last one held, entry 63, equals sin(2 pi / 256), about 0.0245.
TEST_F(RealFftTest, CosineTableCoversAQuarterCycle) {
  ASSERT_EQ(fft.cosine.size(), 64u);
  EXPECT_EQ(fft.cosine[0], 1.0f);
  for (int32_t j = 0; j < 64; ++j) {
    // Every entry is the float nearest the cosine, taken here in extended precision.
    const long double want = std::cos(2.0L * std::numbers::pi_v<long double> * j / 256.0L);
    EXPECT_EQ(fft.cosine[static_cast<size_t>(j)], static_cast<float>(want)) << "entry " << j;
  }
  EXPECT_NEAR(fft.cosine[63], 0.0245, 1e-4);
}

}  // namespace
