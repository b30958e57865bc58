// Reading and checking a machine's parameter table.
#include "host/parameter_layout.h"

#include "host/nearest_name.h"

namespace {

// More parameters or tracks than this is a broken description, not a large machine;
// the bound keeps a bad count from sending the reader through arbitrary memory.
constexpr int32_t kMaxParameters = 1024;
constexpr int32_t kMaxTrackLimit = 256;

// Copes with a null name because it also words the message for a parameter that has none. The
// index is the position in the whole table, track parameters included.
std::string describe(const ParameterInfo& p, int32_t index) {
  std::string out = "parameter " + std::to_string(index);
  if (p.name != nullptr) out += std::string(" (") + p.name + ")";
  return out;
}

}  // namespace

// Builds the layout in one pass over the table, global parameters first and track parameters after
// them. The first broken rule ends it with a diagnostic, so a layout is returned only when each
// record has passed the checks.
Outcome<ParameterLayout> ParameterLayout::from_info(const MachineInfo& info,
                                                    std::string_view source) {
  auto refuse = [&](std::string message) { return diagnostic_in(source, std::move(message)); };
  if (info.machine_type != 1) {
    return refuse("the machine is not a generator: machine_type is " +
                  std::to_string(info.machine_type) + ", expected 1");
  }
  if (info.interface_version != 15) {
    return refuse("interface version " + std::to_string(info.interface_version) + ", expected 15");
  }
  if (info.global_param_count < 0 || info.track_param_count < 0 ||
      info.global_param_count + info.track_param_count > kMaxParameters) {
    return refuse("implausible parameter counts: " + std::to_string(info.global_param_count) +
                  " global and " + std::to_string(info.track_param_count) + " track parameters");
  }
  if (info.min_tracks < 0 || info.max_tracks < info.min_tracks ||
      info.max_tracks > kMaxTrackLimit) {
    return refuse("implausible track limits " + std::to_string(info.min_tracks) + ".." +
                  std::to_string(info.max_tracks));
  }
  const int32_t total = info.global_param_count + info.track_param_count;
  // A null table is accepted when there are no parameters, as the loop then reads nothing.
  if (total > 0 && info.param_table == nullptr) {
    return refuse("the description announces " + std::to_string(total) +
                  " parameters but its parameter table is null");
  }

  ParameterLayout layout;
  layout.min_tracks_ = info.min_tracks;
  layout.max_tracks_ = info.max_tracks;
  int32_t offset = 0;
  for (int32_t i = 0; i < total; ++i) {
    if (i == info.global_param_count) offset = 0;  // the track row starts again at 0
    const ParameterInfo* record = info.param_table[i];
    if (record == nullptr) {
      return refuse("global_param_count " + std::to_string(info.global_param_count) +
                    " + track_param_count " + std::to_string(info.track_param_count) +
                    " do not match the parameter table: reference " + std::to_string(i) +
                    " is null");
    }
    const ParameterInfo& p = *record;
    // The type must be known before the width below is chosen, since any type but word counts as
    // one byte there.
    if (p.param_type != kParamTypeNote && p.param_type != kParamTypeByte &&
        p.param_type != kParamTypeWord) {
      return refuse(describe(p, i) + " has type " + std::to_string(p.param_type) +
                    ", expected 0 (note), 2 (byte) or 3 (word)");
    }
    if (p.name == nullptr || p.name[0] == '\0') {
      return refuse(describe(p, i) + " has no name");
    }
    if (p.min_value > p.max_value) {
      return refuse(describe(p, i) + " has min " + std::to_string(p.min_value) + " above max " +
                    std::to_string(p.max_value));
    }
    // A default equal to the no-value means none: the Note parameter has default 0.
    const bool default_in_range = p.default_value >= p.min_value && p.default_value <= p.max_value;
    if (!default_in_range && p.default_value != p.no_value) {
      return refuse(describe(p, i) + " has default " + std::to_string(p.default_value) +
                    " outside its range " + std::to_string(p.min_value) + ".." +
                    std::to_string(p.max_value));
    }
    const int32_t width = p.param_type == kParamTypeWord ? 2 : 1;
    const int32_t field_max = width == 2 ? 65535 : 255;
    // With min not above max established, these tests put the whole range inside 0..255 for a byte
    // or 0..65535 for a word. The no-value is tested by itself because it may lie outside
    // min..max.
    if (p.min_value < 0 || p.max_value > field_max || p.no_value < 0 || p.no_value > field_max) {
      return refuse(describe(p, i) + ": range " + std::to_string(p.min_value) + ".." +
                    std::to_string(p.max_value) + " or no-value " + std::to_string(p.no_value) +
                    " does not fit its " + (width == 2 ? "word" : "byte"));
    }
    ParameterDescriptor d;
    d.table_index = i;
    d.name = p.name;
    d.description = p.description != nullptr ? p.description : "";
    d.type = p.param_type;
    d.min_value = p.min_value;
    d.max_value = p.max_value;
    d.no_value = p.no_value;
    d.flags = p.param_flags;
    d.default_value = p.default_value;
    // Fields are packed without padding: a byte, a word and a byte get offsets 0, 1 and 3, and the
    // block size ends at 4.
    d.offset = offset;
    d.width = width;
    offset += width;
    if (i < info.global_param_count) {
      layout.globals_.push_back(std::move(d));
      layout.global_block_size_ = offset;
    } else {
      layout.track_params_.push_back(std::move(d));
      layout.track_row_size_ = offset;
    }
  }
  return layout;
}

// The match is exact, case included. The pointer leads into globals_, so it must not outlive the
// layout.
const ParameterDescriptor* ParameterLayout::find_global(std::string_view name) const {
  for (const auto& p : globals_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const ParameterDescriptor* ParameterLayout::find_track_param(std::string_view name) const {
  for (const auto& p : track_params_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string ParameterLayout::unknown_global_message(std::string_view name) const {
  // The track parameters are searched first so that a correct name in the wrong place is explained
  // rather than answered with a similar global.
  if (find_track_param(name) != nullptr) {
    return "'" + std::string(name) + "' is a track parameter; it belongs in a track cell";
  }
  std::string message = "unknown parameter '" + std::string(name) + "'";
  std::vector<std::string> names;
  for (const auto& p : globals_) names.push_back(p.name);
  // The result points into names, which lives until the function returns. The distance ignores
  // case: 'cutof' is 1 edit from 'Cutoff', and 1 * 3 <= 6 makes it a suggestion.
  if (const std::string* best = nearest_name(name, names)) {
    message += " (did you mean " + *best + "?)";
  }
  return message;
}

// Stores the value low byte first, whatever the host's byte order: 300 in a word gives 0x2C, then
// 0x01. The caller must pass a value that fits, since a byte field keeps just the low 8 bits, and
// a block that reaches to the end of the field.
void write_field(uint8_t* block, const ParameterDescriptor& param, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  block[param.offset] = static_cast<uint8_t>(v & 0xFF);
  if (param.width == 2) block[param.offset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
