// The table kernels in plain C++ and with SSE2, and the choice among the widths.
#include "wavesynth/table_kernels.h"

#include "maths/sse2_number.h"
#include "maths/trigonometric.h"
#include "wavesynth/floor_to_int.h"
#include "wavesynth/inverse_passes.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_kernel_loops.h"
#include "wavesynth/transform_lanes.h"

TransformTwiddles::TransformTwiddles(const float* quarter) : cos{}, sin{}, quarter_cosine(quarter) {
  for (int32_t n = 16; n <= 256; n *= 2) {
    const int32_t stride = 256 / n;
    for (int32_t k = 0; k < n / 4; ++k) {
      const auto at = static_cast<size_t>(offset(n) + k);
      cos[at] = quarter[k * stride];
      sin[at] = k == 0 ? 0.0 : quarter[64 - k * stride];
    }
  }
}

namespace {

void scalar_sines_and_cosines(const double* angle, double* sine, double* cosine, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const auto sc = maths::generic::sin_and_cos(angle[k]);
    sine[k] = sc.sin;
    cosine[k] = sc.cos;
  }
}

void plain_turn(const float* spectrum, float* out, const double* cosine, const double* sine,
                const double* amplitude) {
  out[0] = spectrum[0];
  out[128] = spectrum[128];
  for (int32_t k = 1; k < 128; ++k) {
    const double re = spectrum[k];
    const double im = spectrum[128 + k];
    out[k] = static_cast<float>(amplitude[k] * (cosine[k] * re + sine[k] * im));
    out[128 + k] = static_cast<float>(amplitude[k] * (cosine[k] * im - sine[k] * re));
  }
}

void plain_self_lookup(const float* a, float* b, double m) {
  for (int32_t i = 0; i < 256; ++i) {
    const double p = a[i] * m + 128.0;
    const int32_t n = floor_to_int(p);
    const double f = static_cast<double>(static_cast<float>(p)) - n;
    const double lo = a[n & 255];
    const double hi = a[(n + 1) & 255];
    b[i] = static_cast<float>(lo + f * (hi - lo));
  }
}

void plain_store_samples(const float* in, int16_t* out, int32_t count) {
  for (int32_t j = 0; j < count; ++j) out[j] = to_table_sample(in[j]);
}

}  // namespace

const TableKernels& scalar_table_kernels() {
  static constexpr TableKernels kKernels{
      .sines_and_cosines = scalar_sines_and_cosines,
      .turn = plain_turn,
      .inverse_frames = table_kernel_loops::inverse_frames<ScalarSlot>,
      .inverse_level = transform_lanes::inverse_of_level<ScalarSlot>,
      .forward = transform_lanes::forward<ScalarSlot>,
      .inverse = transform_lanes::inverse<ScalarSlot>,
      .self_lookup = plain_self_lookup,
      .store_samples = plain_store_samples,
      .level_lanes = ScalarSlot::kWidth,
      .levels_alone = 0,
  };
  return kKernels;
}

#if defined(__SSE2__)
const TableKernels& sse2_table_kernels() {
  static constexpr TableKernels kKernels{
      .sines_and_cosines = table_kernel_loops::sines_and_cosines<maths::Sse2Number>,
      .turn = plain_turn,
      .inverse_frames = table_kernel_loops::inverse_frames<Sse2Slot>,
      .inverse_level = transform_lanes::inverse_of_level<Sse2Slot>,
      .forward = transform_lanes::forward<Sse2Slot>,
      .inverse = transform_lanes::inverse<Sse2Slot>,
      .self_lookup = plain_self_lookup,
      .store_samples = plain_store_samples,
      .level_lanes = Sse2Slot::kWidth,
      .levels_alone = 0,
  };
  return kKernels;
}
#endif

// Without SSE2 (the web build) there is only one set, whatever the level.
const TableKernels& table_kernels([[maybe_unused]] SimdLevel level) {
#if defined(__x86_64__)
  if (level == SimdLevel::kAvx2 && simd_level_available(SimdLevel::kAvx2) &&
      fused_multiply_add_available()) {
    return avx2_table_kernels();
  }
#endif
#if defined(__SSE2__)
  if (level != SimdLevel::kScalar) return sse2_table_kernels();
#endif
  return scalar_table_kernels();
}
