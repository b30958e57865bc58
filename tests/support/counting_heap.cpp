// The replaced global operators new and delete behind HeapCounts.
#include "support/counting_heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "wavesynth/wave_table.h"

// Replaces the global operators new and delete so that each heap block a program obtains through
// them is tallied in heap_counts. All forms of new end in obtain, which writes the size into a
// header before the block, and all forms of delete end in release, which reads it back to undo the
// tally. The counters have constant initialisers, so they are ready before any static constructor
// allocates.
HeapCounts heap_counts;

namespace {

// Every block carries its size in front of it, in a header as wide as its alignment.
constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

// Out of line, so that the compiler cannot pair a malloc and a free across new and delete.
[[gnu::noinline]] void* obtain(std::size_t size, std::size_t alignment) {
  HeapCounts& c = heap_counts;
  // Zero is sticky: with fail_after at 2, two allocations succeed and each later one fails,
  // uncounted, until the field is set again.
  if (c.fail_after == 0) return nullptr;
  if (c.fail_after > 0) --c.fail_after;
  const std::size_t header = alignment < kDefaultAlignment ? kDefaultAlignment : alignment;
  // Rounded up because aligned_alloc wants a multiple of the alignment: 20 bytes behind a 16-byte
  // header make 51 / 16 * 16 = 48.
  const std::size_t total = (header + size + header - 1) / header * header;
  auto* raw = static_cast<unsigned char*>(std::aligned_alloc(header, total));
  if (raw == nullptr) return nullptr;
  // The size fills the last bytes of the header, directly before the block.
  std::memcpy(raw + header - sizeof size, &size, sizeof size);
  ++c.live_blocks;
  c.live_bytes += static_cast<long long>(size);
  if (c.live_bytes > c.peak_bytes) c.peak_bytes = c.live_bytes;
  if (c.watching) {
    if (size == kWaveTableBytes) {
      ++c.table_blocks;
    } else if (c.allocations == c.table_blocks) {
      // Both counts are equal only until the first block of another size, since allocations grows
      // below and table_blocks does not; later sizes leave this alone.
      c.first_other_size = size;
    }
    ++c.allocations;
  }
  return raw + header;
}

// The alignment must give the same header width as in obtain, or free would get a pointer that
// aligned_alloc never returned.
[[gnu::noinline]] void release(void* block, std::size_t alignment) {
  if (block == nullptr) return;
  HeapCounts& c = heap_counts;
  const std::size_t header = alignment < kDefaultAlignment ? kDefaultAlignment : alignment;
  unsigned char* raw = static_cast<unsigned char*>(block) - header;
  std::size_t size;
  std::memcpy(&size, raw + header - sizeof size, sizeof size);
  --c.live_blocks;
  c.live_bytes -= static_cast<long long>(size);
  if (c.watching) {
    // Logs the caller's pointer, not raw; past kReleaseLog entries only the count goes on.
    if (c.releases < HeapCounts::kReleaseLog) c.released[c.releases] = block;
    ++c.releases;
  }
  std::free(raw);
}

void* obtain_or_throw(std::size_t size, std::size_t alignment) {
  void* block = obtain(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

std::size_t width(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void* operator new(std::size_t size) { return obtain_or_throw(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return obtain_or_throw(size, kDefaultAlignment); }
void* operator new(std::size_t size, std::align_val_t a) { return obtain_or_throw(size, width(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return obtain_or_throw(size, width(a));
}
// Calls obtain directly, as an exception leaving a noexcept function would terminate the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return obtain(size, kDefaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return obtain(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return obtain(size, width(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return obtain(size, width(a));
}
void operator delete(void* block) noexcept { release(block, kDefaultAlignment); }
void operator delete[](void* block) noexcept { release(block, kDefaultAlignment); }
// The size passed in is ignored; release trusts the one in the header.
void operator delete(void* block, std::size_t) noexcept { release(block, kDefaultAlignment); }
void operator delete[](void* block, std::size_t) noexcept { release(block, kDefaultAlignment); }
void operator delete(void* block, std::align_val_t a) noexcept { release(block, width(a)); }
void operator delete[](void* block, std::align_val_t a) noexcept { release(block, width(a)); }
void operator delete(void* block, std::size_t, std::align_val_t a) noexcept {
  release(block, width(a));
}
void operator delete[](void* block, std::size_t, std::align_val_t a) noexcept {
  release(block, width(a));
}
