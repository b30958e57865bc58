// The parameter table as the host must read it, row by row, shared by the native
// tests and the Windows test host.
#pragma once

#include <cstdint>

// Holds the expected parameter records as literal numbers, so that tests compare the plugin's own
// table with an independent copy. A row's position is its parameter index: 0 to 37 lie in the
// global block and 38 to 40 in a track row, where the offsets start again at 0. Within a block, a
// row's offset is the previous offset plus the previous width, so inserting or resizing a row
// shifts all later ones in that block.
struct ExpectedParameter {
  // Type 3 takes two bytes and types 0 and 2 take one: Osc1Shape at offset 1 is a word, so
  // Osc1Strength follows at 3.
  int32_t type;
  const char* name;
  const char* description;
  int32_t min;
  int32_t max;
  // The value that means "nothing entered". It lies outside min to max, except for Delay, where 0
  // is both the lowest delay and no entry.
  int32_t no_value;
  int32_t flags;
  // Within min to max except for Note, whose default 0 equals its no-value, so no note plays by
  // default.
  int32_t default_value;
  int32_t offset;  // in the global block, or in the track row for the last three
};

// The explicit size must agree with the tests that walk indexes 0 to 40; with fewer rows the
// remainder would be zero-filled, with null names, instead of failing to compile.
inline constexpr ExpectedParameter kExpectedParameters[41] = {
    {2, "Osc1Mode", "Osc1Mode", 0, 1, 255, 2, 0, 0},
    {3, "Osc1Shape", "Osc1Shape", 0, 32767, 65535, 2, 0, 1},
    {3, "Osc1Strength", "Osc1Strength", 0, 32767, 65535, 2, 0, 3},
    {3, "Osc1Width", "Osc1Width", 0, 32767, 65535, 2, 32767, 5},
    {3, "Osc1Shift", "Osc1Shift", 0, 32767, 65535, 2, 0, 7},
    {3, "Osc1Pitch", "Osc1Pitch", 0, 32768, 65535, 2, 16384, 9},
    {2, "Osc1Attack", "Osc1Attack", 0, 128, 255, 2, 0, 11},
    {2, "Osc1Decay", "Osc1Decay", 0, 128, 255, 2, 0, 12},
    {2, "Osc1Sustain", "Osc1Sustain", 0, 128, 255, 2, 128, 13},
    {2, "Osc1Release", "Osc1Release", 0, 128, 255, 2, 128, 14},
    {3, "Osc1Mix", "Osc1Mix", 0, 32767, 65535, 2, 32767, 15},
    {2, "Osc2Mode", "Osc2Mode", 0, 1, 255, 2, 0, 17},
    {3, "Osc2Shape", "Osc2Shape", 0, 32767, 65535, 2, 0, 18},
    {3, "Osc2Strength", "Osc2Strength", 0, 32767, 65535, 2, 0, 20},
    {3, "Osc2Width", "Osc2Width", 0, 32767, 65535, 2, 32767, 22},
    {3, "Osc2Shift", "Osc2Shift", 0, 32767, 65535, 2, 0, 24},
    {3, "Osc2Pitch", "Osc2Pitch", 0, 32768, 65535, 2, 16384, 26},
    {3, "Osc2Double", "Osc2Double", 0, 32767, 65535, 2, 0, 28},
    {3, "Osc2DblPitch", "Osc2DblPitch", 0, 32768, 65535, 2, 16384, 30},
    {3, "Osc2DblPitchLin", "Osc2DblPitchLin", 0, 32768, 65535, 2, 16384, 32},
    {2, "Osc2Attack", "Osc2Attack", 0, 128, 255, 2, 0, 34},
    {2, "Osc2Decay", "Osc2Decay", 0, 128, 255, 2, 0, 35},
    {2, "Osc2Sustain", "Osc2Sustain", 0, 128, 255, 2, 128, 36},
    {2, "Osc2Release", "Osc2Release", 0, 128, 255, 2, 128, 37},
    {3, "Osc2Mix", "Osc2Mix", 0, 32767, 65535, 2, 0, 38},
    {3, "Filter1Cut", "Filter1Cut", 0, 32767, 65535, 2, 32767, 40},
    {3, "Filter1Emph", "Filter1Emph", 0, 32767, 65535, 2, 0, 42},
    {3, "Filter1Envelope", "Filter1Envelope", 0, 32767, 65535, 2, 16384, 44},
    {3, "Filter1KeyTrack", "Filter1KeyTrack", 0, 32767, 65535, 2, 16384, 46},
    {2, "Filter1Mode", "Filter1Mode", 0, 2, 255, 2, 0, 48},
    {2, "FilterAttack", "FilterAttack", 0, 128, 255, 2, 6, 49},
    {2, "FilterDecay", "FilterDecay", 0, 128, 255, 2, 30, 50},
    {2, "FilterSustain", "FilterSustain", 0, 128, 255, 2, 50, 51},
    {2, "FilterRelease", "FilterRelease", 0, 128, 255, 2, 20, 52},
    {2, "Attack", "Attack", 0, 128, 255, 2, 6, 53},
    {2, "Decay", "Decay", 0, 128, 255, 2, 30, 54},
    {2, "Sustain", "Sustain", 0, 128, 255, 2, 50, 55},
    {2, "Release", "Release", 0, 128, 255, 2, 20, 56},
    {0, "Note", "Note", 1, 156, 0, 0, 0, 0},
    {2, "Velocity", "Note velocity", 0, 128, 255, 0, 128, 1},
    {2, "Delay", "Trigger delay", 0, 127, 0, 0, 0, 2},
};
