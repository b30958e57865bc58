// The time of an envelope segment, from its parameter byte.
#pragma once

#include <cstdint>

#include "maths/maths.h"

// Milliseconds: 0.1 at 0, rising exponentially to about 25119 at 127 and 27703 at 128.
inline double envelope_segment_ms(int32_t byte) {
  return 0.1 * maths::pow(100000.0, byte * 1.08 / 127.0);
}
