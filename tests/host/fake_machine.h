// What the fake machine libraries record of the host's calls, for the tests to read.
#pragma once

#include <cstddef>
#include <cstdint>

// The fake's parameter table: three globals (a byte and two unaligned words), then the
// track row Note, Velocity, Delay.
inline constexpr int32_t kFakeGlobalBlockSize = 5;  // Mode 0, Level 1..2, Cut 3..4
inline constexpr int32_t kFakeMaxTracks = 4;

struct FakeCall {
  enum Kind : int32_t { Initialise, SetTrackCount, Tick, Render, Stop, Destroy, Describe };
  Kind kind;
  int32_t value;  // initialise's argument, the track count, render's count, destroy's flags
  bool timing_set;
  int32_t sample_rate;
  int32_t samples_per_tick;
  uint8_t globals[kFakeGlobalBlockSize];  // the global block at tick
  uint8_t rows[kFakeMaxTracks * 3];       // the track rows at tick
};

// Exported by the fixture beside GetInfo and CreateMachine.
extern "C" {
using FakeCallsFunction = const FakeCall* (*)(size_t* count);
using FakeResetFunction = void (*)();
}

// While any track holds a note the fake renders 16384 (half of full scale once the host
// divides by 32768) and answers true; otherwise it leaves 999 in the buffer and answers
// false. stop ends every note, unless the Mode parameter is 2, which keeps them sounding.
inline constexpr float kFakeSoundingValue = 16384.0f;
inline constexpr float kFakeGarbageValue = 999.0f;
