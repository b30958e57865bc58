// A fixed session of ticks, notes and parameter sweeps, rendered through the slots.
#pragma once

#include <vector>

#include "slot_calls.h"

// `info` is what GetInfo answered; the parameter offsets are read from its table.
std::vector<float> render_scripted_session(const void* info, const SlotCalls& machine);
