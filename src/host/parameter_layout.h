// The parameters of a loaded machine as the host reads them from its description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "plugin/machine_info.h"

struct ParameterDescriptor {
  int32_t table_index = 0;  // position in the machine's parameter table
  std::string name;
  std::string description;
  int32_t type = 0;  // kParamTypeNote, kParamTypeByte or kParamTypeWord
  int32_t min_value = 0;
  int32_t max_value = 0;
  int32_t no_value = 0;
  int32_t flags = 0;
  int32_t default_value = 0;
  int32_t offset = 0;  // byte offset of the field in its block
  int32_t width = 1;   // 2 for words, 1 otherwise
  bool in_range(int64_t value) const { return value >= min_value && value <= max_value; }
};

class ParameterLayout {
 public:
  // Reads and checks the description: a generator of interface version 15 whose counts
  // match its table of non-null references, every record of type 0, 2 or 3, with
  // min <= max, the default within range (or equal to the no-value, for no default) and
  // the range fitting the field.
  static Outcome<ParameterLayout> from_info(const MachineInfo& info, std::string_view source);

  const std::vector<ParameterDescriptor>& globals() const { return globals_; }
  const std::vector<ParameterDescriptor>& track_params() const { return track_params_; }
  const ParameterDescriptor* find_global(std::string_view name) const;
  const ParameterDescriptor* find_track_param(std::string_view name) const;
  // The global parameter, or a diagnostic text that names the nearest known name.
  std::string unknown_global_message(std::string_view name) const;

  int32_t global_block_size() const { return global_block_size_; }
  int32_t track_row_size() const { return track_row_size_; }
  int32_t min_tracks() const { return min_tracks_; }
  int32_t max_tracks() const { return max_tracks_; }
  int32_t parameter_count() const {
    return static_cast<int32_t>(globals_.size() + track_params_.size());
  }

 private:
  std::vector<ParameterDescriptor> globals_;
  std::vector<ParameterDescriptor> track_params_;
  int32_t global_block_size_ = 0;
  int32_t track_row_size_ = 0;
  int32_t min_tracks_ = 0;
  int32_t max_tracks_ = 0;
};

// Writes a value into its field of a block, little-endian for words.
void write_field(uint8_t* block, const ParameterDescriptor& param, int32_t value);
