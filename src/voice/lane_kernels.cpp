// The kernels that run many voices' filters and envelopes side by side, one per vector width.
#include "voice/lane_kernels.h"

const LaneKernels& lane_kernels(SimdLevel level) {
  while (!simd_level_available(level))
    level = static_cast<SimdLevel>(static_cast<int32_t>(level) - 1);
  switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kAvx2: return avx2_lane_kernels();
#endif
#if defined(__SSE2__)
    case SimdLevel::kSse2: return sse2_lane_kernels();
#endif
    default: return scalar_lane_kernels();
  }
}
