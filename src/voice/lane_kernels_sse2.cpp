// The lane kernels with SSE2, two doubles per register: every x86 build has them.
#if defined(__SSE2__)

#include <emmintrin.h>
#include <utility>

#include "maths/sse2_number.h"
#include "voice/envelope_lane_kernel.h"
#include "voice/filter_lane_kernel.h"
#include "voice/kernel_pairs.h"
#include "voice/lane_kernels.h"
#include "voice/maths_lane_kernel.h"
#include "voice/oscillator_kernel.h"
#include "voice/step_kernel.h"
#include "voice/wide_lanes.h"

namespace {

// Unaligned loads and stores throughout, so no caller's alignment matters.
struct Sse2 {
  static constexpr int32_t kWidth = 2;
  using Mask = __m128d;

  __m128d v;

  static Sse2 broadcast(double x) { return {_mm_set1_pd(x)}; }
  static Sse2 load(const double* p) { return {_mm_loadu_pd(p)}; }
  static void store(double* p, Sse2 a) { _mm_storeu_pd(p, a.v); }
  static Sse2 load_floats(const float* p) { return {maths::load_two_floats(p)}; }
  static void store_floats(float* p, Sse2 a) { maths::store_two_floats(p, a.v); }

  friend Sse2 operator+(Sse2 a, Sse2 b) { return {_mm_add_pd(a.v, b.v)}; }
  friend Sse2 operator-(Sse2 a, Sse2 b) { return {_mm_sub_pd(a.v, b.v)}; }
  friend Sse2 operator*(Sse2 a, Sse2 b) { return {_mm_mul_pd(a.v, b.v)}; }
  friend Sse2 operator/(Sse2 a, Sse2 b) { return {_mm_div_pd(a.v, b.v)}; }

  static Sse2 max(Sse2 a, Sse2 b) { return {_mm_max_pd(a.v, b.v)}; }
  static Sse2 min(Sse2 a, Sse2 b) { return {_mm_min_pd(a.v, b.v)}; }
  static Sse2 abs(Sse2 a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }

  static Mask le(Sse2 a, Sse2 b) { return _mm_cmple_pd(a.v, b.v); }
  static Mask lt(Sse2 a, Sse2 b) { return _mm_cmplt_pd(a.v, b.v); }
  static Mask both(Mask a, Mask b) { return _mm_and_pd(a, b); }
  static Sse2 select(Mask m, Sse2 if_set, Sse2 if_clear) {
    return {_mm_or_pd(_mm_and_pd(m, if_set.v), _mm_andnot_pd(m, if_clear.v))};
  }
  static bool all(Mask m) { return _mm_movemask_pd(m) == 3; }
};

// An oscillator's corrections accumulate in registers, in a window of 20 output slots
// that starts at the present group of four samples: a step at sample i adds its 16 taps
// to slots b .. b + 15 of the window, b = i mod 4.
constexpr int32_t kGroup = 4;
constexpr int kWindowSlots = kKernelTaps + kGroup;

// The kernel pre-shifted for each b, as pairs (kernel_pairs.h). The slots outside
// b .. b + 15 hold (0, 0) and add nothing.
struct ShiftedRows {
  alignas(16) int16_t pairs[kKernelPhases][kGroup][kWindowSlots][2];
};

constexpr ShiftedRows make_shifted_rows() {
  ShiftedRows rows{};
  for (int j = 0; j < kKernelPhases; ++j) {
    for (int b = 0; b < kGroup; ++b) {
      for (int t = 0; t < kKernelTaps; ++t) {
        rows.pairs[j][b][b + t][0] = kernel_pair(t, j).low;
        rows.pairs[j][b][b + t][1] = kernel_pair(t, j).high;
      }
    }
  }
  return rows;
}

// Laid out at compile time from the constant kernel: 20 KB.
constexpr ShiftedRows kShiftedRows = make_shifted_rows();

constexpr int kWindowVectors = kWindowSlots / 4;  // four 32-bit slots per SSE2 register

// The window of ring slots, held values with their corrections, four slots per register,
// the first register being the present group of four samples. A local of the block loop,
// so that it stays in registers. Every loop over the registers is spelt out by pack
// expansion, which keeps them apart.
struct Sse2Window {
  static constexpr int32_t kGroup = 4;
  static constexpr int32_t kWindowSlots = kWindowVectors * 4;
  // The phase comes as the offset of its row in units of its fifth.
  static constexpr int kPhaseScale = 6;
  static_assert(sizeof kShiftedRows.pairs[0] == 5 << kPhaseScale);
  using Vectors = std::make_integer_sequence<int, kWindowVectors>;

  __m128i slots[kWindowVectors];
  __m128i held;  // the held value in every lane

  Sse2Window(const int32_t* ring, int32_t held_value) : held(_mm_set1_epi32(held_value)) {
    [&]<int... v>(std::integer_sequence<int, v...>) {
      ((slots[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + 4 * v))), ...);
    }
    (std::make_integer_sequence<int, kOscillatorRing / 4>{});
    slots[kWindowVectors - 1] = held;
  }

  // The transition of a step of d / 8 units of the held value (d = step >> 3, within
  // -8192 .. 8191) at place b of the group, crossing at sub-sample phase j: (K[t][j] d) >> 4
  // added to the slot b + t; the slots from b + 16 on go from the old held value to next.
  // d is worked out again in the lanes, from next and the held value, which the lanes
  // need as they are; packed to 16 bits, every 32-bit lane holds the pair (d, d).
  void add_step(int32_t b, uint32_t j, int32_t, int32_t next) {
    const auto* row = reinterpret_cast<const __m128i*>(
        reinterpret_cast<const char*>(kShiftedRows.pairs[0][b]) + 5 * j);
    const __m128i to = _mm_set1_epi32(next);
    const __m128i d = _mm_srai_epi32(_mm_sub_epi32(to, held), 11);
    const __m128i dd = _mm_packs_epi32(d, d);
    held = to;
    [&]<int... v>(std::integer_sequence<int, v...>) {
      ((slots[v] = _mm_add_epi32(slots[v],
                                 _mm_srai_epi32(_mm_madd_epi16(_mm_load_si128(row + v), dd), 4))),
       ...);
    }
    (Vectors{});
    const __m128i from = _mm_load_si128(
        reinterpret_cast<const __m128i*>(oscillator_kernel::kHeldLanes<kGroup>.from[b]));
    slots[kWindowVectors - 1] =
        _mm_or_si128(_mm_andnot_si128(from, slots[kWindowVectors - 1]), _mm_and_si128(from, to));
  }

  // After the last sample of a group its four slots are complete: they go out as samples,
  // and the window moves on by a group.
  void next_group(float* out, int32_t, oscillator_kernel::Writes<Sse2Window>) {
    _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_srai_epi32(slots[0], 8)));
    move_on();
  }

  // As Adds does, two samples per register: their products by a gain that is a float are
  // exact, the sums round once, to float.
  void next_group(float* out, int32_t, oscillator_kernel::Adds<Sse2Window> adds) {
    const __m128i samples = _mm_srai_epi32(slots[0], 8);
    const __m128d gain = _mm_set1_pd(adds.gain);
    const __m128d low =
        _mm_add_pd(maths::load_two_floats(out), _mm_mul_pd(gain, _mm_cvtepi32_pd(samples)));
    const __m128d high =
        _mm_add_pd(maths::load_two_floats(out + 2),
                   _mm_mul_pd(gain, _mm_cvtepi32_pd(_mm_unpackhi_epi64(samples, samples))));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    move_on();
  }

  void move_on() {
    [&]<int... v>(std::integer_sequence<int, v...>) { ((slots[v] = slots[v + 1]), ...); }
    (std::make_integer_sequence<int, kWindowVectors - 1>{});
    slots[kWindowVectors - 1] = held;
  }

  void store_ring(int32_t* ring) const {
    [&]<int... v>(std::integer_sequence<int, v...>) {
      (_mm_storeu_si128(reinterpret_cast<__m128i*>(ring + 4 * v), slots[v]), ...);
    }
    (std::make_integer_sequence<int, kOscillatorRing / 4>{});
  }

  void store(int32_t* to) const {
    [&]<int... v>(std::integer_sequence<int, v...>) {
      (_mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * v), slots[v]), ...);
    }
    (Vectors{});
  }
};

// The filter lanes in groups of one register, each a stage behind the one before (see
// filter_lane_kernel::Pipeline): passes of 16 lanes on x86-64 with its 16 vector
// registers, every step a stage; then of 8 in four stages, the widest on 32-bit x86 with
// its 8 registers; then of 4 in two. Where the cuts fall is what measured fastest.
using Sse2Lanes = WideLanes<Sse2, 1>;
using SixteenLanes = filter_lane_kernel::Pipeline<Sse2Lanes, 0, 1, 2, 3, 4, 5, 6, 7, 8>;
using EightLanes = filter_lane_kernel::Pipeline<Sse2Lanes, 0, 4, 5, 6, 8>;
using FourLanes = filter_lane_kernel::Pipeline<Sse2Lanes, 0, 5, 8>;

// Up to 32 envelope lanes per pass, more than the registers hold: the values that do not
// fit wait in memory between steps, which costs less than a second pass of 32 steps.
constexpr int32_t kEnvelopePassGroups = 8;

void run_filter(const FilterLaneJob& job) {
#if defined(__x86_64__)
  filter_lane_kernel::run<Sse2, filter_lane_kernel::Sse2Interleave, SixteenLanes, EightLanes,
                          FourLanes>(job);
#else
  filter_lane_kernel::run<Sse2, filter_lane_kernel::Sse2Interleave, EightLanes, FourLanes>(job);
#endif
}
void run_envelope(const EnvelopeLaneJob& job) {
  envelope_lane_kernel::run<Sse2, kEnvelopePassGroups>(job);
}
void run_exp(const double* in, double* out, int32_t count) {
  maths_lane_kernel::exp<maths::Sse2Number>(in, out, count);
}
void run_tan_pi(const double* in, double* out, int32_t count) {
  maths_lane_kernel::tan_pi<maths::Sse2Number>(in, out, count);
}

void run_coefficients(const CoefficientLaneJob& job) {
  maths_lane_kernel::coefficients<maths::Sse2Number>(job);
}

void run_oscillator(OscillatorJob& job) { oscillator_kernel::run<Sse2Window>(job); }

constexpr LaneKernels kKernels{&run_filter, &run_envelope,   &run_exp,
                               &run_tan_pi, &run_oscillator, &run_coefficients};

}  // namespace

const LaneKernels& sse2_lane_kernels() { return kKernels; }

#endif
