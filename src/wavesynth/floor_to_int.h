// floor() for the small finite values of a table build, without a library call.
#pragma once

#include <cstdint>

inline int32_t floor_to_int(double v) {
  const auto n = static_cast<int32_t>(v);
  return static_cast<double>(n) > v ? n - 1 : n;
}
