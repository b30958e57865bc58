// Lending and taking back the pool's blocks.
#include "wavesynth/table_block_pool.h"

TableBlockPool::TableBlockPool() {
  for (int32_t i = 0; i < kBlocks; ++i)
    free_[static_cast<size_t>(i)] = &blocks_[static_cast<size_t>(i)];
  free_count_ = kBlocks;
}

WaveTable* TableBlockPool::lend() noexcept {
  if (free_count_ == 0) return nullptr;
  return free_[static_cast<size_t>(--free_count_)];
}

void TableBlockPool::give_back(WaveTable* t) noexcept {
  // A block from elsewhere, or one given back twice, would corrupt the set.
  if (!owns(t)) return;
  for (int32_t i = 0; i < free_count_; ++i) {
    if (free_[static_cast<size_t>(i)] == t) return;
  }
  free_[static_cast<size_t>(free_count_++)] = t;
}

bool TableBlockPool::owns(const WaveTable* t) const {
  for (int32_t i = 0; i < kBlocks; ++i) {
    if (t == &blocks_[static_cast<size_t>(i)]) return true;
  }
  return false;
}
