// Owner of every wave table block of a machine, in the order the blocks were added.
#pragma once

#include <cstdint>

#include "wavesynth/owned_array.h"
#include "wavesynth/wave_table.h"

// Between builds the store holds one block per oscillator record that has a table, and
// during a build one more: room for three, fixed at construction, so that nothing on the
// audio path grows it.
class TableStore {
 public:
  static constexpr int32_t kCapacity = 3;

  // Where new blocks come from: allocate_wave_table, or a test's stand-in. Whatever it
  // answers is freed with free_wave_table.
  using AllocateTable = WaveTable* (*)() noexcept;

  // Throws std::bad_alloc.
  explicit TableStore(AllocateTable allocate = allocate_wave_table);
  ~TableStore();
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // Obtains an uncleared block and adds it. Answers null, and holds nothing new, when no
  // block can be obtained or the store is full.
  WaveTable* add_new_table();
  // Appends t, which the store then owns. Answers false, leaving t with the caller, when
  // the store is full.
  bool add_table(WaveTable* t);
  // Removes the first entry equal to t, keeping the order of the others, and frees t.
  // A block that is not in the store is left alone.
  void release_table(WaveTable* t);

  int32_t size() const { return used; }
  WaveTable* at(int32_t i) const { return tables[i]; }

  // Frees every block, then the array; safe to call again. The store then takes nothing.
  void release_all();

 private:
  AllocateTable allocate;
  OwnedArray<WaveTable*> tables;
  int32_t used = 0;
};
