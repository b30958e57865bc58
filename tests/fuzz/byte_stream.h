// Reads a fuzzer's input front to back as small unsigned numbers; past its end, zeros.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteStream {
 public:
  ByteStream(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }

  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

  // `bytes` bytes (at most 4), little-endian.
  uint32_t number(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
    return value;
  }

  // A number in lo..hi from `bytes` bytes; the modulo keeps every input meaningful.
  int32_t in_range(int32_t lo, int32_t hi, int bytes) {
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
    return lo + static_cast<int32_t>(number(bytes) % span);
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
