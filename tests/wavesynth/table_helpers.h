// Test helpers: building one table from given shape values, and a heap with a budget.
#pragma once

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "maths/simd_level.h"
#include "params/oscillator_settings.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_kernels.h"
#include "wavesynth/table_store.h"
#include "wavesynth/wave_table.h"

// The vector levels the builder's kernels come in, and whether this CPU and build run a
// level's own kernels rather than a narrower level's.
inline constexpr SimdLevel kTableLevelsToTest[] = {SimdLevel::kScalar, SimdLevel::kSse2,
                                                   SimdLevel::kAvx2};

inline bool table_kernels_run(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar: return true;
    case SimdLevel::kSse2: return &table_kernels(level) != &scalar_table_kernels();
    case SimdLevel::kAvx2: return table_kernels(level).level_lanes == 4;
  }
  return false;
}

inline std::string table_level_name(const testing::TestParamInfo<SimdLevel>& info) {
  switch (info.param) {
    case SimdLevel::kScalar: return "Scalar";
    case SimdLevel::kSse2: return "Sse2";
    case SimdLevel::kAvx2: return "Avx2";
  }
  return "Unknown";
}

struct ShapeValues {
  int32_t mode;
  int32_t shape;
  int32_t strength;
  int32_t width;
  int32_t shift;
};

// Settles every shape value of a record at the given values.
inline void settle(OscillatorSettings& record, const ShapeValues& v) {
  record.mode = v.mode;
  record.shape = {v.shape, v.shape};
  record.strength = {v.strength, v.strength};
  record.width = {v.width, v.width};
  record.shift = {v.shift, v.shift};
}

// The slots a table's levels use, in a cleared table: blocks are not cleared, and level L
// leaves all but its first 256 >> L slots unwritten.
inline WaveTable used_slots(const WaveTable& t) {
  WaveTable out{};
  for (int level = 0; level < kTableLevels; ++level) {
    std::copy_n(t.level(level), kTableSlots >> level, out.level(level));
  }
  return out;
}

// Builds tables with a builder of its own; answers the used slots of each.
class TableMaker {
 public:
  WaveTable make(const ShapeValues& v) {
    settle(record, v);
    WaveTable table;
    builder.build(record, table);
    return used_slots(table);
  }

 private:
  TableBuilder builder;
  OscillatorSettings record;
};

// A heap that hands out a set number of blocks, then answers null until refilled.
struct BlockBudget final : TableBlockSource {
  int32_t blocks_left = 0;
  int32_t requests = 0;
  int32_t given_back = 0;

  void reset(int32_t blocks) {
    blocks_left = blocks;
    requests = 0;
  }

  WaveTable* lend() noexcept override {
    ++requests;
    if (blocks_left <= 0) return nullptr;
    --blocks_left;
    return allocate_wave_table();
  }
  void give_back(WaveTable* t) noexcept override {
    ++given_back;
    free_wave_table(t);
  }
};
