// A wave table: eight band-limited levels of one cycle, as signed 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

inline constexpr int kTableLevels = 8;
inline constexpr int kTableSlots = 256;  // slots per level; level L uses 256 >> L of them

// A raw 4096-byte block; level L's cycle sits in slots 256 * L .. 256 * L + (256 >> L) - 1.
struct WaveTable {
  int16_t samples[kTableLevels * kTableSlots];

  int16_t* level(int l) { return samples + l * kTableSlots; }
  const int16_t* level(int l) const { return samples + l * kTableSlots; }
};

inline constexpr std::size_t kWaveTableBytes = 4096;
static_assert(sizeof(WaveTable) == kWaveTableBytes);

// The one place that obtains and frees table blocks: raw heap memory, not cleared.
// Answers null when the heap has no block to give; the caller keeps what it had.
inline WaveTable* allocate_wave_table() noexcept {
  return static_cast<WaveTable*>(::operator new(kWaveTableBytes, std::nothrow));
}

inline void free_wave_table(WaveTable* table) noexcept { ::operator delete(table); }
