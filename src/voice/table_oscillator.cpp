// Band-limited playback of one wave table with a step-correction kernel.
#include "voice/table_oscillator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

#include "voice/chunk_size.h"
#include "voice/level_mask_table.h"
#include "voice/step_kernel.h"
#include "wavesynth/wave_table.h"

namespace {

constexpr int kFirstLevelShift = 24;  // level 0 reads the phase's top 8 bits
constexpr uint32_t kLeastIncrement = 64;  // the sub-sample division needs increment >> 6 > 0
constexpr double kHalfCycle = 2147483648.0;  // an increment of 2^31 is half the sample rate

// A block's corrections accumulate in registers, in a window of 20 output slots that
// starts at the present group of four samples: a step at sample i adds its 16 taps to
// slots b .. b + 15 of the window, b = i mod 4.
constexpr int32_t kGroup = 4;
constexpr int kWindowSlots = kKernelTaps + kGroup;

#if defined(__SSE2__)

// The kernel pre-shifted for each b, as pairs (K - 16384, 16384) of 16-bit numbers: one
// multiply-add of a pair with (d, d) gives K d exactly, and K - 16384 fits 16 bits. The
// slots outside b .. b + 15 hold (0, 0) and add nothing.
constexpr int32_t kPairSplit = 16384;

struct ShiftedRows {
  alignas(16) int16_t pairs[kKernelPhases][kGroup][kWindowSlots][2];
};

constexpr ShiftedRows make_shifted_rows() {
  ShiftedRows rows{};
  for (int j = 0; j < kKernelPhases; ++j) {
    for (int b = 0; b < kGroup; ++b) {
      for (int t = 0; t < kKernelTaps; ++t) {
        rows.pairs[j][b][b + t][0] = static_cast<int16_t>(kStepKernel.at(t, j) - kPairSplit);
        rows.pairs[j][b][b + t][1] = static_cast<int16_t>(kPairSplit);
      }
    }
  }
  return rows;
}

constexpr bool kernel_splits_into_pairs() {
  for (const int32_t k : kStepKernel.entries) {
    if (k - kPairSplit < INT16_MIN || k - kPairSplit > INT16_MAX) return false;
  }
  return true;
}
static_assert(kernel_splits_into_pairs());

// Laid out at compile time from the constant kernel: 20 KB.
constexpr ShiftedRows kShiftedRows = make_shifted_rows();

constexpr int kWindowVectors = kWindowSlots / 4;  // four 32-bit slots per SSE2 register

// The window of corrections, four slots per register, the first register being the
// present group of four samples. A local of the block loop, so that it stays in registers.
// Every loop over the registers is spelt out by pack expansion, which keeps them apart.
struct Window {
  using Vectors = std::make_integer_sequence<int, kWindowVectors>;

  __m128i slots[kWindowVectors];

  // The transition of a step of d / 8 units of the held value (d = step >> 3, within
  // -8192 .. 8191) at sample i, crossing at sub-sample phase j: (K[t][j] d) >> 4 added to
  // the slot of sample i + t.
  void add_step(int32_t i, uint32_t j, int32_t d) {
    const auto* row = reinterpret_cast<const __m128i*>(kShiftedRows.pairs[j][i & (kGroup - 1)]);
    const auto pair = static_cast<int32_t>((static_cast<uint32_t>(d) & 0xffffu) * 0x10001u);
    const __m128i dd = _mm_set1_epi32(pair);
    [&]<int... v>(std::integer_sequence<int, v...>) {
      ((slots[v] = _mm_add_epi32(slots[v], _mm_srai_epi32(_mm_madd_epi16(_mm_load_si128(row + v), dd), 4))), ...);
    }(Vectors{});
  }

  // After the last sample of a group its four slots are complete: they go to `done` and
  // the window moves on by a group.
  void next_group(int32_t* done) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(done), slots[0]);
    [&]<int... v>(std::integer_sequence<int, v...>) {
      ((slots[v] = slots[v + 1]), ...);
    }(std::make_integer_sequence<int, kWindowVectors - 1>{});
    slots[kWindowVectors - 1] = _mm_setzero_si128();
  }

  // At the block's end: the slots from the group the block ended in on.
  void finish(int32_t* corrections, int32_t count) const {
    int32_t* const to = corrections + count / kGroup * kGroup;
    [&]<int... v>(std::integer_sequence<int, v...>) {
      (_mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * v), slots[v]), ...);
    }(Vectors{});
  }
};

#else

// Without SSE2, the same window slot by slot, with the kernel as it stands.
struct Window {
  int32_t slots[kWindowSlots];

  void add_step(int32_t i, uint32_t j, int32_t d) {
    int32_t* const at = slots + (i & (kGroup - 1));
    for (int t = 0; t < kKernelTaps; ++t) at[t] += (kStepKernel.at(t, static_cast<int>(j)) * d) >> 4;
  }

  void next_group(int32_t* done) {
    std::copy(slots, slots + kGroup, done);
    std::copy(slots + kGroup, slots + kWindowSlots, slots);
    std::fill(slots + kWindowSlots - kGroup, slots + kWindowSlots, 0);
  }

  void finish(int32_t* corrections, int32_t count) const {
    std::copy(slots, slots + kWindowSlots, corrections + count / kGroup * kGroup);
  }
};

#endif

}  // namespace

TableOscillator::Level TableOscillator::level_for(uint32_t increment) {
  const int shift = std::max(static_cast<int>(std::bit_width(increment)), kFirstLevelShift);
  const int level = shift - kFirstLevelShift;
  return {level, shift, kLevelMaskTable.masks[level]};
}

uint32_t TableOscillator::playable_increment(double frequency, double phase_scale) {
  // A negative frequency plays at its magnitude.
  const double magnitude = std::fabs(frequency * phase_scale);
  // At or above half the sample rate no level can hold a sample per output sample: silence.
  // The test also sends NaN and infinity there.
  if (!(magnitude < kHalfCycle)) return 0;
  const auto increment = static_cast<uint32_t>(magnitude);  // truncates toward zero
  // Too slow for the sub-sample division: play the slowest increment that has one.
  return (increment >> 6) == 0 ? kLeastIncrement : increment;
}

void TableOscillator::render_block(float* out, int32_t count) {
  // The work buffers below hold one chunk; longer blocks go as consecutive chunks.
  for (; count > kChunkSize; count -= kChunkSize, out += kChunkSize) render_block(out, kChunkSize);
  if (count <= 0) return;

  // The ring unrolled for one block: entry k is output k samples from the block's start.
  // Held values (seed) and step corrections accumulate apart; every sum is exact.
  int32_t seed[kChunkSize + kRingSize];
  int32_t corrections[kChunkSize + kWindowSlots];
  std::copy(std::begin(pending_), std::end(pending_), seed);

  const WaveTable* table = settings_.table;
  const uint32_t increment = playable_increment(frequency_, settings_.phase_scale);
  // An oscillator without a table yet plays silence rather than reading through null.
  if (table == nullptr || increment == 0) {
    fall_silent(seed, corrections, count);
  } else {
    play(seed, corrections, count, increment, *table);
  }

  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>((seed[i] + corrections[i]) >> 8);
  for (int k = 0; k < kRingSize; ++k) pending_[k] = seed[count + k] + corrections[count + k];
}

void TableOscillator::play(int32_t* seed, int32_t* corrections, int32_t count, uint32_t increment,
                           const WaveTable& table) {
  const Level lv = level_for(increment);
  const int16_t* samples = table.level(lv.level);
  const uint32_t mask = lv.mask;
  const int shift = lv.shift;
  const uint32_t divisor = increment >> 6;

  Window window{};
  uint32_t phase = phase_;
  uint32_t last_index = last_index_;
  int32_t last_value = last_value_;
  for (int32_t i = 0; i < count; ++i) {
    phase += increment;
    const uint32_t index = phase >> shift;
    if (index != last_index) {
      const int32_t next = samples[index];
      // Time since the table boundary was crossed, in 64ths of an output sample.
      const uint32_t j = ((phase & mask) / divisor) & 63u;
      window.add_step(i, j, (next - last_value) >> 3);
      last_value = next;
      last_index = index;
    }
    seed[i + kRingSize] = last_value * 256;
    if ((i & (kGroup - 1)) == kGroup - 1) window.next_group(corrections + i - (kGroup - 1));
  }
  window.finish(corrections, count);
  phase_ = phase;
  last_index_ = last_index;
  last_value_ = last_value;
}

// Silence is reached like any other change of the held value: one kernel step to 0 at
// the first sample, then the line drains. The phase waits.
void TableOscillator::fall_silent(int32_t* seed, int32_t* corrections, int32_t count) {
  Window window{};
  if (last_value_ != 0) {
    window.add_step(0, 0, (0 - last_value_) >> 3);
    last_value_ = 0;
  }
  for (int32_t i = 0; i < count; ++i) seed[i + kRingSize] = 0;
  for (int32_t g = 0; g + kGroup <= count; g += kGroup) window.next_group(corrections + g);
  window.finish(corrections, count);
}
