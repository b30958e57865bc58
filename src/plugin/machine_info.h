// The constant records through which the host learns what the machine is.
#pragma once

#include <cstdint>

// Parameter types as the host codes them; code 1 does not occur.
inline constexpr int32_t kParamTypeNote = 0;  // 1 byte in its block
inline constexpr int32_t kParamTypeByte = 2;  // 1 byte
inline constexpr int32_t kParamTypeWord = 3;  // 2 bytes, little-endian, any address

// 32 bytes where references are 4 bytes wide.
struct ParameterInfo {
  int32_t param_type;
  const char* name;
  const char* description;
  int32_t min_value;
  int32_t max_value;
  int32_t no_value;  // written by the host in a tick that carries no new value
  int32_t param_flags;
  int32_t default_value;
};

// 60 bytes where references are 4 bytes wide.
struct MachineInfo {
  int32_t machine_type;
  int32_t interface_version;
  int32_t info_flags;
  int32_t min_tracks;
  int32_t max_tracks;
  int32_t global_param_count;
  int32_t track_param_count;
  const ParameterInfo* const* param_table;  // globals in block order, then the track row
  int32_t attribute_count;
  const void* attribute_table;
  const char* full_name;
  const char* short_name;
  const char* author;
  const char* command_labels;
  int32_t final_field;
};

// On 64-bit Linux the references are 8 bytes wide and aligned, which moves every field
// after the first reference: param_table 32, attribute_count 40, attribute_table 48,
// full_name 56 ... command_labels 80, final_field 88, 96 bytes in all; ParameterInfo
// holds name at 8, description at 16 and the integers from 24, 48 bytes in all.
static_assert(sizeof(void*) != 4 || sizeof(ParameterInfo) == 32);
static_assert(sizeof(void*) != 4 || sizeof(MachineInfo) == 60);
static_assert(sizeof(void*) != 8 || sizeof(ParameterInfo) == 48);
static_assert(sizeof(void*) != 8 || sizeof(MachineInfo) == 96);
