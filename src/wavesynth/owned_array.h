// A heap array with its element count, freed with its owner or earlier on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

template <typename T>
struct OwnedArray {
  std::unique_ptr<T[]> data;
  int32_t count = 0;

  OwnedArray() = default;
  // Throws std::bad_alloc; the elements are left uninitialised.
  explicit OwnedArray(int32_t n)
      : data(std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(n))), count(n) {}

  T* get() { return data.get(); }
  const T* get() const { return data.get(); }
  T& operator[](int32_t i) { return data[static_cast<std::size_t>(i)]; }
  const T& operator[](int32_t i) const { return data[static_cast<std::size_t>(i)]; }

  // Frees the elements; safe to call again.
  void release() {
    data.reset();
    count = 0;
  }
};
