// An oscillator's wave table as the machine would build it, for drawing while its shape moves.
#pragma once

#include <cstdint>
#include <span>

#include "wavesynth/table_builder.h"
#include "wavesynth/wave_table.h"

// The same builder and the same curves as the machine's, with the values in force at
// once: the table the machine plays once its shape glide has come to rest.
class WavePreview {
 public:
  // Builds the table of oscillator slot 1 or 2 from the raw values of every global
  // parameter (kGlobalParamCount of them); the slot's mode, shape, strength, width and
  // shift decide it. Values beyond a parameter's range count as its ends; any other
  // slot builds nothing. Allocates nothing.
  void build(int32_t slot, std::span<const int32_t> raw_values);
  const WaveTable& table() const { return table_; }

 private:
  TableBuilder builder_;
  WaveTable table_{};
};
