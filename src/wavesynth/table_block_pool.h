// A fixed set of wave-table blocks, made before the audio starts and lent to the table store.
#pragma once

#include <array>
#include <cstdint>

#include "wavesynth/table_store.h"
#include "wavesynth/wave_table.h"

// The store never holds more than TableStore::kCapacity blocks, so that many blocks
// serve every build without touching the heap on the audio thread.
class TableBlockPool final : public TableBlockSource {
 public:
  static constexpr int32_t kBlocks = TableStore::kCapacity;

  TableBlockPool();
  ~TableBlockPool() = default;
  TableBlockPool(const TableBlockPool&) = delete;
  TableBlockPool& operator=(const TableBlockPool&) = delete;

  // A free block, or null when all are lent.
  WaveTable* lend() noexcept override;
  // Takes back a block that lend gave out; any other block is left alone.
  void give_back(WaveTable* t) noexcept override;

  int32_t free_blocks() const { return free_count_; }
  // Whether t is one of this pool's blocks.
  bool owns(const WaveTable* t) const;

 private:
  std::array<WaveTable, kBlocks> blocks_;
  std::array<WaveTable*, kBlocks> free_{};
  int32_t free_count_ = 0;
};
