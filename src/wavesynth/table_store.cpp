// Adding, releasing and freeing the blocks of the table store.
#include "wavesynth/table_store.h"

// Keeps the blocks it holds packed at the front of a fixed array, with used_ counting them; a
// block comes from the source or the heap, and release_block returns it the same way.
WaveTable* TableStore::add_new_table() {
  if (used_ == kCapacity) return nullptr;
  WaveTable* t = source_ != nullptr ? source_->lend() : allocate_wave_table();
  if (t == nullptr) return nullptr;
  tables_[static_cast<std::size_t>(used_++)] = t;
  return t;
}

void TableStore::release_table(WaveTable* t) {
  for (int32_t i = 0; i < used_; ++i) {
    if (tables_[static_cast<std::size_t>(i)] != t) continue;
    // Moves later entries down one place, so that 0 .. used_ - 1 has no gap.
    for (int32_t j = i + 1; j < used_; ++j) {
      tables_[static_cast<std::size_t>(j - 1)] = tables_[static_cast<std::size_t>(j)];
    }
    --used_;
    release_block(t);
    return;
  }
}

void TableStore::release_all() {
  for (int32_t i = 0; i < used_; ++i) release_block(tables_[static_cast<std::size_t>(i)]);
  used_ = 0;
}

void TableStore::release_block(WaveTable* t) {
  if (source_ != nullptr) {
    source_->give_back(t);
  } else {
    free_wave_table(t);
  }
}
