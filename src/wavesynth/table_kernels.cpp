// The table kernels in plain C++ and with SSE2, and the choice among the widths.
#include "wavesynth/table_kernels.h"

#include "maths/sse2_number.h"
#include "maths/trigonometric.h"
#include "wavesynth/inverse_passes.h"
#include "wavesynth/table_kernel_loops.h"
#include "wavesynth/transform_lanes.h"

TransformTwiddles::TransformTwiddles(const float* quarter_cosine) : cos{}, sin{} {
  for (int32_t n = 32; n <= 256; n *= 2) {
    const int32_t stride = 256 / n;
    for (int32_t k = 0; k < n / 4; ++k) {
      const auto at = static_cast<size_t>(offset(n) + k);
      cos[at] = quarter_cosine[k * stride];
      sin[at] = k == 0 ? 0.0 : quarter_cosine[64 - k * stride];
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

}  // namespace

const TableKernels& scalar_table_kernels() {
  static constexpr TableKernels kKernels{
      scalar_sines_and_cosines, table_kernel_loops::inverse_levels<ScalarSlot>,
      transform_lanes::forward_passes<ScalarSlot>, transform_lanes::inverse_passes<ScalarSlot>,
      ScalarSlot::kWidth};
  return kKernels;
}

#if defined(__SSE2__)
const TableKernels& sse2_table_kernels() {
  static constexpr TableKernels kKernels{
      table_kernel_loops::sines_and_cosines<maths::Sse2Number>,
      table_kernel_loops::inverse_levels<Sse2Slot>, transform_lanes::forward_passes<Sse2Slot>,
      transform_lanes::inverse_passes<Sse2Slot>, Sse2Slot::kWidth};
  return kKernels;
}
#endif

const TableKernels& table_kernels(SimdLevel level) {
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
