// The parameter table and the machine description the host reads.
#include "plugin/parameter_table.h"

namespace {

constexpr int32_t kGlobal = 2;  // flags of every global parameter; the host reads them, we do not

constexpr int32_t type_code(ParamKind kind) {
  switch (kind) {
    case ParamKind::kNote: return kParamTypeNote;
    case ParamKind::kByte: return kParamTypeByte;
    case ParamKind::kWord: return kParamTypeWord;
  }
  return kParamTypeByte;
}

constexpr std::array<ParameterInfo, kParamCount> make_records() {
  std::array<ParameterInfo, kParamCount> records{};
  for (int32_t i = 0; i < kParamCount; ++i) {
    const Parameter& p = parameter(i);
    records[static_cast<std::size_t>(i)] = {type_code(p.kind),
                                            p.name,
                                            p.description,
                                            p.min_value,
                                            p.max_value,
                                            p.no_value,
                                            p.block == ParamBlock::kGlobal ? kGlobal : 0,
                                            p.default_value};
  }
  return records;
}

}  // namespace

constexpr std::array<ParameterInfo, kParamCount> kParameters = make_records();

namespace {

// The host reads the parameters through an array of references.
constexpr std::array<const ParameterInfo*, kParamCount> kParamTable = [] {
  std::array<const ParameterInfo*, kParamCount> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = &kParameters[i];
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
