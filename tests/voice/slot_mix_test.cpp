// Checks the two slots' mix, four at a time and one at a time, against its plain rounding.
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "lane_test_support.h"
#include "voice/slot_mix.h"

namespace {

constexpr int32_t kMost = 32;
constexpr int32_t kRoom = kMost + 3;  // for starts off the 16-byte grid

// The mix of one sample with each rounding spelled out.
float plain_mix(float first, float first_env, float second, float second_env, double mix1,
                double mix2) {
  const float enveloped1 = first * first_env;
  const float enveloped2 = second * second_env;
  const auto first_part = static_cast<float>(static_cast<double>(enveloped1) * mix1);
  return static_cast<float>(static_cast<double>(first_part) +
                            mix2 * static_cast<double>(enveloped2));
}

struct Blocks {
  std::array<float, kRoom> first;
  std::array<float, kRoom> first_env;
  std::array<float, kRoom> second;
  std::array<float, kRoom> second_env;
};

// Oscillator samples as the kernels give them (whole table units, or a double added at a
// level in between), envelopes over their range down to values whose products fall
// below the normal floats, where a flush to zero would show.
Blocks random_blocks(lane_test::Random& random) {
  Blocks b{};
  const auto sample = [&] {
    const double whole = std::floor(random.uniform(-8388608.0, 8388608.0));
    return random.chance(50) ? static_cast<float>(whole)
                             : static_cast<float>(whole * random.uniform(0.0, 1.5));
  };
  const auto envelope = [&] {
    switch (random.below(5)) {
      case 0: return 0.0f;
      case 1: return 1.0f;
      case 2:
        return static_cast<float>(std::ldexp(random.uniform(1.0, 2.0), -140 + random.below(20)));
      default: return static_cast<float>(random.uniform(0.0, 1.0));
    }
  };
  for (int32_t i = 0; i < kRoom; ++i) {
    b.first[i] = sample();
    b.second[i] = sample();
    b.first_env[i] = envelope();
    b.second_env[i] = envelope();
  }
  return b;
}

// Levels that are floats, and levels as the glide leaves them, a unit or two of the last
// place beside their target, which no float is.
TEST(SlotMix, EverySampleRoundsAsThePlainMixForEveryCountAndStart) {
  struct Levels {
    double mix1;
    double mix2;
  };
  const Levels levels[] = {{0.5, 0.6103515625},
                           {0.6103515624999998, 0.37673950195312506},
                           {0.9999999999999998, 1e-300},
                           {3.0517578125e-05, 0.9999694824218752}};
  lane_test::Random random(15);
  for (const Levels& l : levels) {
    for (int32_t count = 1; count <= kMost; ++count) {
      for (int32_t start = 0; start < 4; ++start) {
        const Blocks b = random_blocks(random);
        std::array<float, kRoom> apart{};
        apart.fill(-1.0f);
        mix_both_slots(b.first.data() + start, b.first_env.data() + start, b.second.data() + start,
                       b.second_env.data() + start, l.mix1, l.mix2, apart.data() + start, count);
        // The voice mixes into the first slot's own block.
        std::array<float, kRoom> in_place = b.first;
        mix_both_slots(in_place.data() + start, b.first_env.data() + start, b.second.data() + start,
                       b.second_env.data() + start, l.mix1, l.mix2, in_place.data() + start, count);
        for (int32_t i = 0; i < kRoom; ++i) {
          const bool inside = i >= start && i < start + count;
          const float expected = inside ? plain_mix(b.first[i], b.first_env[i], b.second[i],
                                                    b.second_env[i], l.mix1, l.mix2)
                                        : -1.0f;
          ASSERT_EQ(lane_test::bits(apart[i]), lane_test::bits(expected))
              << "sample " << i << " of " << count << " from " << start << ", mixes " << l.mix1
              << ", " << l.mix2;
          ASSERT_EQ(lane_test::bits(in_place[i]), lane_test::bits(inside ? expected : b.first[i]))
              << "in place, sample " << i << " of " << count << " from " << start;
        }
      }
    }
  }
}

}  // namespace
