// A fixed session of ticks, notes and parameter sweeps, and seeded random sessions,
// rendered through the slots.
#pragma once

#include <cstdint>
#include <vector>

#include "slot_calls.h"

// `info` is what GetInfo answered; the parameter offsets are read from its table.
std::vector<float> render_scripted_session(const void* info, const SlotCalls& machine);

// A seeded random session on a fresh machine: random sample rate, tick length, track
// count and host block sizes; every tick changes a random sixth of the parameters within
// their ranges and starts, ends or leaves each track at random, with random delays.
// The same seed gives the same session on every build.
std::vector<float> render_random_session(const void* info, const SlotCalls& machine, uint64_t seed);
