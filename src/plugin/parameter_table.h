// The machine's description as the host reads it, made from the parameters' descriptors.
#pragma once

#include <array>
#include <cstdint>

#include "params/parameters.h"
#include "plugin/machine_base.h"
#include "plugin/machine_info.h"

// Every parameter record, globals in block order (0..37), then Note, Velocity, Delay.
extern const std::array<ParameterInfo, kParamCount> kParameters;

const MachineInfo& machine_info();

// The descriptors lay out exactly the blocks of the instance header.
static_assert(kGlobalBlockBytes == kGlobalParamsSize);
static_assert(kTrackRowBytes == kTrackParamsSize);
