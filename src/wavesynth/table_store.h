// Owner of every wave table block of a machine, in the order the blocks were added.
#pragma once

#include <array>
#include <cstdint>

#include "wavesynth/wave_table.h"

// Blocks from a caller's own fixed set instead of the heap, for a caller whose audio
// thread must not touch the heap: every block the store takes from it goes back to it.
class TableBlockSource {
 public:
  // A block, or null when none is free.
  virtual WaveTable* lend() noexcept = 0;
  virtual void give_back(WaveTable* t) noexcept = 0;

 protected:
  ~TableBlockSource() = default;
};

// Between builds the store holds one block per oscillator record that has a table, and
// during a build one more: room for three, so that nothing on the audio path grows it.
class TableStore {
 public:
  static constexpr int32_t kCapacity = 3;

  // Blocks from `source`, which must outlive the store; without one, from the heap.
  explicit TableStore(TableBlockSource* source = nullptr) : source_(source) {}
  // Frees every block the store holds.
  ~TableStore() { release_all(); }
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // Obtains an uncleared block and adds it. Answers null, and holds nothing new, when no
  // block can be obtained or the store is full.
  WaveTable* add_new_table();
  // Removes the first entry equal to t, keeping the order of the others, and frees t.
  // A block that is not in the store is left alone.
  void release_table(WaveTable* t);

  int32_t size() const { return used_; }
  WaveTable* at(int32_t i) const { return tables_[static_cast<std::size_t>(i)]; }

  // Frees every block; the store is then empty.
  void release_all();

 private:
  void release_block(WaveTable* t);

  TableBlockSource* source_ = nullptr;
  std::array<WaveTable*, kCapacity> tables_{};
  int32_t used_ = 0;
};
