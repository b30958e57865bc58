// The LV2 plug-in's identity and the order of its ports, shared by the plug-in and its description.
#pragma once

#include <cstdint>

#include "plugin/parameter_table.h"

inline constexpr const char* kPluginUri = "urn:zu:tesslo";

// The ports in index order: MIDI in, mono audio out, one control input per global
// parameter in parameter-table order, the latency the plug-in reports, then the controls
// of the plug-in's own output and MIDI handling.
inline constexpr uint32_t kMidiInPort = 0;
inline constexpr uint32_t kAudioOutPort = 1;
inline constexpr uint32_t kFirstControlPort = 2;
inline constexpr uint32_t kLatencyPort = kFirstControlPort + kGlobalParamCount;
inline constexpr uint32_t kDcFilterPort = kLatencyPort + 1;   // toggle: the 5 Hz high-pass
inline constexpr uint32_t kBendRangePort = kLatencyPort + 2;  // semitones of a full bend
inline constexpr uint32_t kPortCount = kLatencyPort + 3;
