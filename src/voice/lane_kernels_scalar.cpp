// The lane kernels one lane at a time, in plain C++: the fallback without vector units.
#include <algorithm>
#include <cmath>

#include "maths/maths.h"
#include "maths/tan_pi.h"
#include "voice/envelope_lane_kernel.h"
#include "voice/filter_lane_kernel.h"
#include "voice/lane_kernels.h"
#include "voice/oscillator_kernel.h"
#include "voice/step_kernel.h"
#include "voice/wide_lanes.h"

namespace {

struct Scalar {
  static constexpr int32_t kWidth = 1;
  using Mask = bool;

  double v;

  static Scalar broadcast(double x) { return {x}; }
  static Scalar load(const double* p) { return {*p}; }
  static void store(double* p, Scalar a) { *p = a.v; }
  static Scalar load_floats(const float* p) { return {static_cast<double>(*p)}; }
  static void store_floats(float* p, Scalar a) { *p = static_cast<float>(a.v); }

  friend Scalar operator+(Scalar a, Scalar b) { return {a.v + b.v}; }
  friend Scalar operator-(Scalar a, Scalar b) { return {a.v - b.v}; }
  friend Scalar operator*(Scalar a, Scalar b) { return {a.v * b.v}; }
  friend Scalar operator/(Scalar a, Scalar b) { return {a.v / b.v}; }

  // The vector units' rule: the second operand unless the first is strictly beyond it.
  static Scalar max(Scalar a, Scalar b) { return {a.v > b.v ? a.v : b.v}; }
  static Scalar min(Scalar a, Scalar b) { return {a.v < b.v ? a.v : b.v}; }
  static Scalar abs(Scalar a) { return {std::fabs(a.v)}; }

  static Mask le(Scalar a, Scalar b) { return a.v <= b.v; }
  static Mask lt(Scalar a, Scalar b) { return a.v < b.v; }
  static Mask both(Mask a, Mask b) { return a && b; }
  static Scalar select(Mask m, Scalar if_set, Scalar if_clear) { return m ? if_set : if_clear; }
  static bool all(Mask m) { return m; }
};

// An oscillator's ring slots, held values with their corrections, in a window of 20 output
// slots that starts at the present group of four samples, slot by slot, with the kernel as
// it stands.
struct ScalarWindow {
  static constexpr int32_t kGroup = 4;
  static constexpr int kWindowSlots = kKernelTaps + kGroup;
  static constexpr int kPhaseScale = 0;

  int32_t slots[kWindowSlots];

  ScalarWindow(const int32_t* ring, int32_t held) {
    std::copy(ring, ring + kOscillatorRing, slots);
    std::fill(slots + kOscillatorRing, slots + kWindowSlots, held);
  }

  void add_step(int32_t b, uint32_t j, int32_t d, int32_t next) {
    int32_t* const at = slots + b;
    for (int t = 0; t < kKernelTaps; ++t)
      at[t] += (kStepKernel.at(t, static_cast<int>(j)) * d) >> 4;
    std::fill(at + kKernelTaps, slots + kWindowSlots, next);
  }

  template <class Output>
  void next_group(float* out, int32_t held, Output output) {
    for (int k = 0; k < kGroup; ++k) output(out[k], slots[k] >> 8);
    std::copy(slots + kGroup, slots + kWindowSlots, slots);
    std::fill(slots + kWindowSlots - kGroup, slots + kWindowSlots, held);
  }

  void store_ring(int32_t* ring) const { std::copy(slots, slots + kOscillatorRing, ring); }
  void store(int32_t* to) const { std::copy(slots, slots + kWindowSlots, to); }
};

// Four lanes per pass, all in step (see filter_lane_kernel::Pipeline): every lane count is a
// multiple of four. Four groups of one lane, each a stage behind the one before, gave other
// bits than the native build's in the browser build, so the plain kernel keeps them in step.
using FilterPass =
    filter_lane_kernel::Pipeline<WideLanes<Scalar, 4>, 0, filter_lane_kernel::kSteps>;

void run_filter(const FilterLaneJob& job) {
  filter_lane_kernel::run<Scalar, filter_lane_kernel::PlainInterleave, FilterPass>(job);
}
void run_envelope(const EnvelopeLaneJob& job) { envelope_lane_kernel::run<Scalar, 16>(job); }

void run_exp(const double* in, double* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = maths::exp(in[i]);
}
void run_tan_pi(const double* in, double* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = maths::tan_pi(in[i]);
}

// Each step over every value before the next, so that the values' chains overlap; the
// tangent of a cutoff the row has seen is the one kept.
void run_coefficients(const CoefficientLaneJob& job) {
  const int32_t count = job.rows * kLaneGroup;
  run_exp(job.depth, job.factor, count);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t row = k / kLaneGroup;
    const double cutoff = job.base[row] * job.factor[k];
    job.cutoff[k] = cutoff < job.bottom     ? job.bottom
                    : cutoff > job.top[row] ? job.top[row]
                                            : cutoff;
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t row = k / kLaneGroup;
    job.g[k] = job.cutoff[k] == job.seen[row] ? job.kept[row] : maths::tan_pi(job.cutoff[k]);
  }
}

void run_oscillator(OscillatorJob& job) { oscillator_kernel::run<ScalarWindow>(job); }

constexpr LaneKernels kKernels{&run_filter, &run_envelope,   &run_exp,
                               &run_tan_pi, &run_oscillator, &run_coefficients};

}  // namespace

const LaneKernels& scalar_lane_kernels() { return kKernels; }
