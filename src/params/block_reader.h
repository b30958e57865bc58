// Reads the host's packed little-endian fields, which sit at any byte address.
#pragma once

#include <cstdint>

inline constexpr uint8_t kNoByte = 255;     // the host writes it in a tick with no new value
inline constexpr uint16_t kNoWord = 65535;  // likewise for words

inline uint16_t read_word(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
