// Adding, releasing and freeing the blocks of the table store.
#include "wavesynth/table_store.h"

TableStore::TableStore(TableBlockSource* block_source) : source(block_source), tables(kCapacity) {}

TableStore::~TableStore() { release_all(); }

WaveTable* TableStore::add_new_table() {
  if (used == tables.count) return nullptr;
  WaveTable* t = source != nullptr ? source->lend() : allocate_wave_table();
  if (t == nullptr) return nullptr;
  add_table(t);
  return t;
}

bool TableStore::add_table(WaveTable* t) {
  if (used == tables.count) return false;
  tables[used++] = t;
  return true;
}

void TableStore::release_table(WaveTable* t) {
  for (int32_t i = 0; i < used; ++i) {
    if (tables[i] != t) continue;
    for (int32_t j = i + 1; j < used; ++j) tables[j - 1] = tables[j];
    --used;
    release_block(t);
    return;
  }
}

void TableStore::release_all() {
  for (int32_t i = 0; i < used; ++i) release_block(tables[i]);
  used = 0;
  tables.release();
}

void TableStore::release_block(WaveTable* t) {
  if (source != nullptr) {
    source->give_back(t);
  } else {
    free_wave_table(t);
  }
}
