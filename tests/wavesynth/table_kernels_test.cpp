// The table kernels at every vector level against the plain transform and the engine's maths.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "maths/maths.h"
#include "wavesynth/phase_noise_table.h"
#include "wavesynth/previous_table_builder.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_helpers.h"
#include "wavesynth/table_kernels.h"

namespace {

class TableKernelsTest : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!table_kernels_run(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
  const TableKernels& kernels() const { return table_kernels(GetParam()); }
};

// Every turn a build can ask for, from each shape value and noise entry as the builder
// forms them, then angles around the quadrant edges, tiny ones whose product errors are
// far below the values, and random ones over the range: the bits of maths::sin and
// maths::cos, which an exact product error keeps.
TEST_P(TableKernelsTest, TurnsGiveTheEnginesSinesAndCosines) {
  constexpr double kTurnPerNoise = std::numbers::pi * 1.3 / 8388608.0;
  const PhaseNoiseTable noise;
  std::vector<double> angles;
  for (int32_t shape = 0; shape <= 32767; ++shape) {
    for (int32_t k = 0; k < 128; ++k) angles.push_back(kTurnPerNoise * noise[k] * shape / 32767.0);
  }
  for (double edge : {std::numbers::pi / 4, std::numbers::pi / 2, 3 * std::numbers::pi / 4,
                      std::numbers::pi, 1.25 * std::numbers::pi, 1.3 * std::numbers::pi}) {
    for (int32_t ulps = -8; ulps <= 8; ++ulps) {
      angles.push_back(std::bit_cast<double>(std::bit_cast<int64_t>(edge) + ulps));
    }
  }
  for (double tiny = 1e-3; tiny > 1e-90; tiny *= 0.37) angles.push_back(tiny);
  std::mt19937_64 rng(15);
  std::uniform_real_distribution<double> turn(0.0, 1.3 * std::numbers::pi);
  for (int32_t i = 0; i < 4000 || angles.size() % kMostLevelLanes != 0; ++i) {
    angles.push_back(turn(rng));
  }
  std::vector<double> sine(angles.size());
  std::vector<double> cosine(angles.size());
  // Two calls, so that each also runs its last few vectors on their own, past the groups
  // it runs side by side.
  const auto count = static_cast<int32_t>(angles.size());
  kernels().sines_and_cosines(angles.data(), sine.data(), cosine.data(), count - 12);
  kernels().sines_and_cosines(angles.data() + count - 12, sine.data() + count - 12,
                              cosine.data() + count - 12, 12);
  int32_t differing = 0;
  for (size_t i = 0; i < angles.size(); ++i) {
    const bool same =
        std::bit_cast<uint64_t>(sine[i]) == std::bit_cast<uint64_t>(maths::sin(angles[i])) &&
        std::bit_cast<uint64_t>(cosine[i]) == std::bit_cast<uint64_t>(maths::cos(angles[i]));
    if (!same && differing++ < 5) ADD_FAILURE() << "angle " << angles[i] << " (index " << i << ")";
  }
  EXPECT_EQ(differing, 0);
}

// Random spectra, turns and amplitudes from 1 down to nearly nothing: every harmonic as the
// plain turn gives it, the mean and bin 128 kept.
TEST_P(TableKernelsTest, TurnGivesThePlainTurnsBits) {
  if (kernels().turn == scalar_table_kernels().turn) {
    GTEST_SKIP() << "this level turns with the plain loop";
  }
  std::mt19937 rng(37);
  std::uniform_real_distribution<float> value(-3e6f, 3e6f);
  std::uniform_real_distribution<double> angle(0.0, 1.3 * std::numbers::pi);
  std::array<float, 256> spectrum{};
  std::array<double, 128> cosine{};
  std::array<double, 128> sine{};
  std::array<double, 128> amplitude{};
  std::array<float, 256> got{};
  std::array<float, 256> want{};
  for (int32_t trial = 0; trial < 8; ++trial) {
    for (float& v : spectrum) v = value(rng);
    const double g = 0.1 * trial + 0.05;
    double a = 1.0;
    for (size_t k = 0; k < 128; ++k) {
      const double x = angle(rng);
      cosine[k] = maths::cos(x);
      sine[k] = maths::sin(x);
      amplitude[k] = a;
      a *= g;
    }
    got.fill(99.0f);
    want.fill(99.0f);
    kernels().turn(spectrum.data(), got.data(), cosine.data(), sine.data(), amplitude.data());
    scalar_table_kernels().turn(spectrum.data(), want.data(), cosine.data(), sine.data(),
                                amplitude.data());
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
          << "trial " << trial << " slot " << i;
    }
  }
}

// Random spectra from tiny to past the 16-bit range, shifted by no bin, by every whole
// number of bins with and without a fraction, and by the whole 15 bins: in every slot the
// bits of the shift as the builder made it before its lanes, kept to bin 128, which shares
// out each harmonic one bin after the other in double.
TEST_P(TableKernelsTest, ShiftGivesThePlainShiftsBits) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::array<float, 256> spectrum{};
  std::array<float, 256> got{};
  std::array<float, 256> want{};
  const auto expect_shift = [&](int32_t shift, int32_t whole, float fraction) {
    got.fill(99.0f);
    kernels().shift_spectrum(spectrum.data(), got.data(), whole, fraction);
    wavesynth_test::previous::shift_and_band_limit(spectrum.data(), shift, 128, want.data());
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
          << "shift " << shift << " slot " << i;
    }
  };
  for (int32_t shift = 0; shift <= 32767; shift += shift % 2 == 0 ? 2183 : 1) {
    const float scale = shift % 3 == 0 ? 1e-20f : shift % 3 == 1 ? 300.0f : 4e4f;
    for (float& v : spectrum) v = scale * value(rng);
    const double bins = shift * 15.0 / 32767.0;
    const auto whole = static_cast<int32_t>(bins);
    expect_shift(shift, whole, static_cast<float>(bins - whole));
  }
  expect_shift(32767, 15, 0.0f);
}

// Random spectra of magnitudes from tiny to past the 16-bit range, shifted by whole and
// partial bins, up to the whole shift, and band-limited as the builder limits them: each
// level's samples from its frame, alone or in a group from any first level, are the plain
// decimated inverse's of its band-limited spectrum, bit for bit.
TEST_P(TableKernelsTest, LevelFramesGiveEachLevelsOwnInverse) {
  RealFft fft;
  const TransformTwiddles twiddles(fft.cosine.data());
  const int32_t w = kernels().level_lanes;
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::array<float, 256 * kMostLevelLanes> in{};
  std::array<float, 256 * kMostLevelLanes> out{};
  std::array<float, 256 * kMostLevelLanes> work{};
  std::array<float, 256> spectrum{};
  std::array<float, 256> shifted{};
  std::array<float, 256> limited{};
  std::array<float, 256> want{};
  const auto expect_level = [&](int32_t shift, int32_t level, auto got_sample) {
    limited.fill(0.0f);
    band_limit(spectrum.data(), shifted.data(), shift, 128 >> level, 256, limited.data(), 1);
    fft.inverse_decimated(limited.data(), want.data(), level);
    for (int32_t j = 0; j < 256 >> level; ++j) {
      ASSERT_EQ(std::bit_cast<uint32_t>(got_sample(j)),
                std::bit_cast<uint32_t>(want[static_cast<size_t>(j << level)]))
          << "shift " << shift << " level " << level << " sample " << j;
    }
  };
  for (int32_t trial = 0; trial < 24; ++trial) {
    const float scale = trial % 3 == 0 ? 1e-20f : trial % 3 == 1 ? 300.0f : 4e4f;
    for (float& v : spectrum) v = scale * value(rng);
    const int32_t shift = trial == 0 ? 0 : trial == 1 ? 32767 : (trial * 4409) % 32768;
    shift_spectrum(spectrum.data(), shift, shifted.data());
    for (int32_t level = 0; level < kMostLevelsAlone; ++level) {
      in.fill(0.0f);
      band_limit(spectrum.data(), shifted.data(), shift, 128 >> level, 256 >> level, in.data(), 1);
      kernels().inverse_level(in.data(), out.data(), work.data(), twiddles, level);
      expect_level(shift, level, [&](int32_t j) { return out[static_cast<size_t>(j)]; });
    }
    for (int32_t first = 0; first < kTableLevels; ++first) {
      const int32_t frame_shift = std::min(first, 6);
      const int32_t lanes = std::min(w, kTableLevels - first);
      in.fill(0.0f);
      for (int32_t lane = 0; lane < lanes; ++lane) {
        band_limit(spectrum.data(), shifted.data(), shift, 128 >> (first + lane),
                   256 >> frame_shift, in.data() + lane, w);
      }
      kernels().inverse_frames(in.data(), out.data(), work.data(), fft.cosine.data(),
                               fft.bit_reverse.data(), first);
      for (int32_t lane = 0; lane < lanes; ++lane) {
        const int32_t step = first + lane - frame_shift;
        expect_level(shift, first + lane,
                     [&](int32_t j) { return out[static_cast<size_t>((j << step) * w + lane)]; });
      }
    }
  }
}

// Random signals and spectra from tiny to far past the 16-bit range, and one with a single
// value: the transforms in lanes give the plain transforms' bits.
TEST_P(TableKernelsTest, TransformsGiveThePlainTransformsBits) {
  RealFft fft;
  const TransformTwiddles twiddles(fft.cosine.data());
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::array<float, 256> x{};
  std::array<float, 512> work{};
  std::array<float, 256> got{};
  std::array<float, 256> want{};
  for (int32_t trial = 0; trial < 12; ++trial) {
    const float scale = trial % 3 == 0 ? 1e-30f : trial % 3 == 1 ? 8192.0f : 3e6f;
    for (float& v : x) v = trial == 0 ? 0.0f : scale * value(rng);
    if (trial == 0) x[37] = 1.0f;
    kernels().forward(x.data(), got.data(), work.data(), twiddles);
    fft.forward(x.data(), want.data());
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
          << "forward, trial " << trial << " slot " << i;
    }
    kernels().inverse(x.data(), got.data(), work.data(), twiddles);
    fft.inverse(x.data(), want.data());
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
          << "inverse, trial " << trial << " sample " << i;
    }
  }
}

// Waves past the 16-bit range at the slopes of the lowest and highest strength and between,
// so that positions fall below 0, past 255 and onto whole numbers: the plain lookup's bits.
TEST_P(TableKernelsTest, SelfLookupGivesThePlainLookupsBits) {
  if (kernels().self_lookup == scalar_table_kernels().self_lookup) {
    GTEST_SKIP() << "this level looks up with the plain loop";
  }
  std::mt19937 rng(53);
  std::uniform_real_distribution<float> value(-40000.0f, 40000.0f);
  std::array<float, 256> a{};
  std::array<float, 256> got{};
  std::array<float, 256> want{};
  for (double m : {1.0 / 64.0, 2.5 / 64.0, 4.0 / 64.0}) {
    for (int32_t trial = 0; trial < 8; ++trial) {
      for (float& v : a) v = value(rng);
      // Samples that land exactly on slots, on both sides of 128.
      a[0] = static_cast<float>(-128.0 / m);
      a[1] = static_cast<float>(64.0 / m);
      a[2] = 0.0f;
      kernels().self_lookup(a.data(), got.data(), m);
      scalar_table_kernels().self_lookup(a.data(), want.data(), m);
      for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
            << "slope " << m << " trial " << trial << " sample " << i;
      }
    }
  }
}

// The conversion's edges, NaN and the infinities among ordinary values: each sample as
// to_table_sample() stores it.
TEST_P(TableKernelsTest, StoredSamplesAreTheTableSamples) {
  if (kernels().store_samples == scalar_table_kernels().store_samples) {
    GTEST_SKIP() << "this level stores with the plain loop";
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> in = {
      0.0f,     -0.0f,     0.4f,      -0.4f,     1.9f,
      -1.9f,    32766.9f,  32767.0f,  32767.5f,  32768.0f,
      33961.4f, -32767.5f, -32768.0f, -32768.5f, -40000.0f,
      1e30f,    -1e30f,    kInf,      -kInf,     std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> value(-34000.0f, 34000.0f);
  while (in.size() % 8 != 0 || in.size() < 256) in.push_back(value(rng));
  std::vector<int16_t> out(in.size());
  kernels().store_samples(in.data(), out.data(), static_cast<int32_t>(in.size()));
  for (size_t j = 0; j < in.size(); ++j) EXPECT_EQ(out[j], to_table_sample(in[j])) << in[j];
}

INSTANTIATE_TEST_SUITE_P(Levels, TableKernelsTest, testing::ValuesIn(kTableLevelsToTest),
                         table_level_name);

}  // namespace
