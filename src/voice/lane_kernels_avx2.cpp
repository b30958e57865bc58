// The lane kernels with AVX2, four doubles per register; x86-64 only, built for AVX2
// without fused multiply-add and chosen at run time.
// This file is compiled with -mavx2: what it includes is templates, which it instantiates
// on types of its own only, so no AVX2 instruction leaks into code the linker could pick
// for a CPU without them (a test checks the object's symbols).
#if defined(__AVX2__) && defined(__x86_64__)

#include <immintrin.h>

#include "maths/avx2_number.h"
#include "voice/envelope_lane_kernel.h"
#include "voice/filter_lane_kernel.h"
#include "voice/kernel_pairs.h"
#include "voice/lane_kernels.h"
#include "voice/maths_lane_kernel.h"
#include "voice/oscillator_kernel.h"
#include "voice/wide_lanes.h"

namespace {

struct Avx2 {
  static constexpr int32_t kWidth = 4;
  using Mask = __m256d;

  __m256d v;

  static Avx2 broadcast(double x) { return {_mm256_set1_pd(x)}; }
  static Avx2 load(const double* p) { return {_mm256_loadu_pd(p)}; }
  static void store(double* p, Avx2 a) { _mm256_storeu_pd(p, a.v); }
  static Avx2 load_floats(const float* p) { return {_mm256_cvtps_pd(_mm_loadu_ps(p))}; }
  static void store_floats(float* p, Avx2 a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v)); }

  friend Avx2 operator+(Avx2 a, Avx2 b) { return {_mm256_add_pd(a.v, b.v)}; }
  friend Avx2 operator-(Avx2 a, Avx2 b) { return {_mm256_sub_pd(a.v, b.v)}; }
  friend Avx2 operator*(Avx2 a, Avx2 b) { return {_mm256_mul_pd(a.v, b.v)}; }
  friend Avx2 operator/(Avx2 a, Avx2 b) { return {_mm256_div_pd(a.v, b.v)}; }

  static Avx2 max(Avx2 a, Avx2 b) { return {_mm256_max_pd(a.v, b.v)}; }
  static Avx2 min(Avx2 a, Avx2 b) { return {_mm256_min_pd(a.v, b.v)}; }
  static Avx2 abs(Avx2 a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }

  static Mask le(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ); }
  static Mask lt(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
  static Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Avx2 select(Mask m, Avx2 if_set, Avx2 if_clear) {
    return {_mm256_blendv_pd(if_clear.v, if_set.v, m)};
  }
  static bool all(Mask m) { return _mm256_movemask_pd(m) == 15; }
};

using maths::Avx2Number;

// An oscillator's ring slots, held values with their corrections, in three registers of
// eight slots, a window of 24 output slots that starts at the present group of eight
// samples: a step at sample i adds its 16 taps to slots b .. b + 15 of the window,
// b = i mod 8, and sets the slots from b + 16 on to the new held value.
constexpr int32_t kAvx2Group = 8;
constexpr int kAvx2WindowSlots = kKernelTaps + kAvx2Group;

// The kernel of each phase as pairs (kernel_pairs.h) between eight zero pairs on either
// side: read from pair 8 - b on, the window finds taps 0..15 at slots b .. b + 15 and
// (0, 0), adding nothing, elsewhere. One row per phase keeps the table at 8 KB.
constexpr int kPaddedPairs = kKernelTaps + 2 * kAvx2Group;

struct PaddedRows {
  alignas(64) int16_t pairs[kKernelPhases][kPaddedPairs][2];
};

constexpr PaddedRows make_padded_rows() {
  PaddedRows rows{};
  for (int j = 0; j < kKernelPhases; ++j) {
    for (int t = 0; t < kKernelTaps; ++t) {
      rows.pairs[j][kAvx2Group + t][0] = kernel_pair(t, j).low;
      rows.pairs[j][kAvx2Group + t][1] = kernel_pair(t, j).high;
    }
  }
  return rows;
}

constexpr PaddedRows kPaddedRows = make_padded_rows();

struct Avx2Window {
  static constexpr int32_t kGroup = kAvx2Group;
  static constexpr int32_t kWindowSlots = kAvx2WindowSlots;
  // The phase comes as the offset of its row in bytes.
  static constexpr int kPhaseScale = 7;
  static_assert(sizeof kPaddedRows.pairs[0] == 1 << kPhaseScale);

  __m256i slots[3];

  __m256i held;  // the held value in every lane

  Avx2Window(const int32_t* ring, int32_t held_value)
      : slots{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ring)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ring + 8)),
              _mm256_set1_epi32(held_value)},
        held(slots[2]) {}

  // d is worked out again in the lanes, from next and the held value, which the lanes
  // need as they are; packed to 16 bits, every 32-bit lane holds the pair (d, d).
  void add_step(int32_t b, uint32_t j, int32_t, int32_t next) {
    const auto* row = reinterpret_cast<const __m256i*>(
        reinterpret_cast<const char*>(kPaddedRows.pairs[0][kGroup - b]) + j);
    const __m256i to = _mm256_set1_epi32(next);
    const __m256i d = _mm256_srai_epi32(_mm256_sub_epi32(to, held), 11);
    const __m256i dd = _mm256_packs_epi32(d, d);
    held = to;
    slots[0] = _mm256_add_epi32(
        slots[0], _mm256_srai_epi32(_mm256_madd_epi16(_mm256_loadu_si256(row), dd), 4));
    slots[1] = _mm256_add_epi32(
        slots[1], _mm256_srai_epi32(_mm256_madd_epi16(_mm256_loadu_si256(row + 1), dd), 4));
    const __m256i last = _mm256_add_epi32(
        slots[2], _mm256_srai_epi32(_mm256_madd_epi16(_mm256_loadu_si256(row + 2), dd), 4));
    slots[2] = _mm256_blendv_epi8(last, to,
                                  _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                      oscillator_kernel::kHeldLanes<kAvx2Group>.from[b])));
  }

  void next_group(float* out, int32_t, oscillator_kernel::Writes<Avx2Window>) {
    _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_srai_epi32(slots[0], 8)));
    move_on();
  }

  // As Adds does, four samples per register: their products by a gain that is a float are
  // exact, the sums round once, to float.
  void next_group(float* out, int32_t, oscillator_kernel::Adds<Avx2Window> adds) {
    const __m256i samples = _mm256_srai_epi32(slots[0], 8);
    const __m256d gain = _mm256_set1_pd(adds.gain);
    const __m256d low =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)),
                      _mm256_mul_pd(gain, _mm256_cvtepi32_pd(_mm256_castsi256_si128(samples))));
    const __m256d high = _mm256_add_pd(
        _mm256_cvtps_pd(_mm_loadu_ps(out + 4)),
        _mm256_mul_pd(gain, _mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1))));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(low));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(high));
    move_on();
  }

  void move_on() {
    slots[0] = slots[1];
    slots[1] = slots[2];
    slots[2] = held;
  }

  void store_ring(int32_t* ring) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ring), slots[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ring + 8), slots[1]);
  }

  void store(int32_t* to) const {
    auto* const at = reinterpret_cast<__m256i*>(to);
    _mm256_storeu_si256(at, slots[0]);
    _mm256_storeu_si256(at + 1, slots[1]);
    _mm256_storeu_si256(at + 2, slots[2]);
  }
};

// 16 lanes per pass, every register a step at a time in step with the others: here that
// runs faster than a pipeline of stages (see filter_lane_kernel::Pipeline).
using FilterPass = filter_lane_kernel::Pipeline<WideLanes<Avx2, 4>, 0, filter_lane_kernel::kSteps>;

void run_filter(const FilterLaneJob& job) {
  filter_lane_kernel::run<Avx2, filter_lane_kernel::AvxInterleave, FilterPass>(job);
}
// Up to 40 envelope lanes per pass: beyond that, two passes cost less than the values
// that no longer fit in the registers.
void run_envelope(const EnvelopeLaneJob& job) { envelope_lane_kernel::run<Avx2, 10>(job); }
void run_exp(const double* in, double* out, int32_t count) {
  maths_lane_kernel::exp<Avx2Number>(in, out, count);
}
void run_tan_pi(const double* in, double* out, int32_t count) {
  maths_lane_kernel::tan_pi<Avx2Number>(in, out, count);
}

void run_coefficients(const CoefficientLaneJob& job) {
  maths_lane_kernel::coefficients<Avx2Number>(job);
}

void run_oscillator(OscillatorJob& job) { oscillator_kernel::run<Avx2Window>(job); }

constexpr LaneKernels kKernels{&run_filter, &run_envelope,   &run_exp,
                               &run_tan_pi, &run_oscillator, &run_coefficients};

}  // namespace

const LaneKernels& avx2_lane_kernels() { return kKernels; }

#endif
