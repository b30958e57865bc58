// The parameter table and the machine description the host reads.
#include "plugin/parameter_table.h"

#include <array>

namespace {

constexpr int32_t kGlobal = 2;  // flags of every global parameter; the host reads them, we do not
constexpr int32_t kNoByte = 255;
constexpr int32_t kNoWord = 65535;

constexpr ParameterInfo byte_param(const char* name, int32_t max, int32_t def) {
  return {kParamTypeByte, name, name, 0, max, kNoByte, kGlobal, def};
}
constexpr ParameterInfo word_param(const char* name, int32_t max, int32_t def) {
  return {kParamTypeWord, name, name, 0, max, kNoWord, kGlobal, def};
}

}  // namespace

// The pitch words run to 32768 so that the top of the range is exactly one octave up;
// envelope bytes and Velocity run to 128.
const ParameterInfo kParameters[kParamCount] = {
    byte_param("Osc1Mode", 1, 0),
    word_param("Osc1Shape", 32767, 0),
    word_param("Osc1Strength", 32767, 0),
    word_param("Osc1Width", 32767, 32767),
    word_param("Osc1Shift", 32767, 0),
    word_param("Osc1Pitch", 32768, 16384),
    byte_param("Osc1Attack", 128, 0),
    byte_param("Osc1Decay", 128, 0),
    byte_param("Osc1Sustain", 128, 128),
    byte_param("Osc1Release", 128, 128),
    word_param("Osc1Mix", 32767, 32767),
    byte_param("Osc2Mode", 1, 0),
    word_param("Osc2Shape", 32767, 0),
    word_param("Osc2Strength", 32767, 0),
    word_param("Osc2Width", 32767, 32767),
    word_param("Osc2Shift", 32767, 0),
    word_param("Osc2Pitch", 32768, 16384),
    word_param("Osc2Double", 32767, 0),
    word_param("Osc2DblPitch", 32768, 16384),
    word_param("Osc2DblPitchLin", 32768, 16384),
    byte_param("Osc2Attack", 128, 0),
    byte_param("Osc2Decay", 128, 0),
    byte_param("Osc2Sustain", 128, 128),
    byte_param("Osc2Release", 128, 128),
    word_param("Osc2Mix", 32767, 0),
    word_param("Filter1Cut", 32767, 32767),
    word_param("Filter1Emph", 32767, 0),
    word_param("Filter1Envelope", 32767, 16384),
    word_param("Filter1KeyTrack", 32767, 16384),
    byte_param("Filter1Mode", 2, 0),
    byte_param("FilterAttack", 128, 6),
    byte_param("FilterDecay", 128, 30),
    byte_param("FilterSustain", 128, 50),
    byte_param("FilterRelease", 128, 20),
    byte_param("Attack", 128, 6),
    byte_param("Decay", 128, 30),
    byte_param("Sustain", 128, 50),
    byte_param("Release", 128, 20),
    // The track row: the note's no-value is 0, and a delay of 0 is "no delay".
    {kParamTypeNote, "Note", "Note", 1, 156, 0, 0, 0},
    {kParamTypeByte, "Velocity", "Note velocity", 0, 128, 255, 0, 128},
    {kParamTypeByte, "Delay", "Trigger delay", 0, 127, 0, 0, 0},
};

int32_t param_width(int32_t index) {
  return kParameters[index].param_type == kParamTypeWord ? 2 : 1;
}

int32_t param_offset(int32_t index) {
  // Fields follow each other without gaps; the track row starts again at 0.
  int32_t offset = 0;
  for (int32_t i = index < kGlobalParamCount ? 0 : kGlobalParamCount; i < index; ++i) {
    offset += param_width(i);
  }
  return offset;
}

namespace {

// The host reads the parameters through an array of references.
constexpr std::array<const ParameterInfo*, kParamCount> kParamTable = [] {
  std::array<const ParameterInfo*, kParamCount> table{};
  for (int32_t i = 0; i < kParamCount; ++i) table[static_cast<std::size_t>(i)] = &kParameters[i];
  return table;
}();

constexpr MachineInfo kMachineInfo = {
    1,   // machine_type: a generator
    15,  // interface_version
    0,   // info_flags
    1,   // min_tracks
    kMaxTracks,
    kGlobalParamCount,
    kTrackParamCount,
    kParamTable.data(),
    0,        // attribute_count
    nullptr,  // attribute_table
    "zu tesslo",
    "tesslo",
    "zu tesslo developers",
    "About zu tesslo...",  // one command, index 0
    0,
};

}  // namespace

const MachineInfo& machine_info() { return kMachineInfo; }
