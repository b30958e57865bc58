// The machine's 41 parameters and the packed blocks the host writes them into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/machine_base.h"
#include "plugin/machine_info.h"

inline constexpr int32_t kGlobalParamCount = 38;
inline constexpr int32_t kTrackParamCount = 3;
inline constexpr int32_t kParamCount = kGlobalParamCount + kTrackParamCount;

const MachineInfo& machine_info();

// Every parameter record, globals in block order (0..37), then Note, Velocity, Delay.
extern const ParameterInfo kParameters[kParamCount];

// Byte offset of a parameter's field in its block (GlobalParams or TrackParams).
int32_t param_offset(int32_t index);
// Width of a parameter's field in bytes: 2 for words, 1 otherwise.
int32_t param_width(int32_t index);

// The global block as the host lays it out: fields in table order, no gaps, words
// little-endian at any byte address.
#pragma pack(push, 1)
struct GlobalParams {
  uint8_t Osc1Mode;
  uint16_t Osc1Shape, Osc1Strength, Osc1Width, Osc1Shift, Osc1Pitch;
  uint8_t Osc1Attack, Osc1Decay, Osc1Sustain, Osc1Release;
  uint16_t Osc1Mix;
  uint8_t Osc2Mode;
  uint16_t Osc2Shape, Osc2Strength, Osc2Width, Osc2Shift, Osc2Pitch;
  uint16_t Osc2Double, Osc2DblPitch, Osc2DblPitchLin;
  uint8_t Osc2Attack, Osc2Decay, Osc2Sustain, Osc2Release;
  uint16_t Osc2Mix;
  uint16_t Filter1Cut, Filter1Emph, Filter1Envelope, Filter1KeyTrack;
  uint8_t Filter1Mode;
  uint8_t FilterAttack, FilterDecay, FilterSustain, FilterRelease;
  uint8_t Attack, Decay, Sustain, Release;
};

struct TrackParams {
  uint8_t Note;      // 0 no new note, 255 ends the note, else octave << 4 | semitone 1..12
  uint8_t Velocity;  // 0..128, 255 for no value
  uint8_t Delay;     // 0..127 of a tick
};
#pragma pack(pop)

static_assert(sizeof(GlobalParams) == kGlobalParamsSize);
static_assert(sizeof(TrackParams) == kTrackParamsSize);
static_assert(offsetof(GlobalParams, Osc1Shape) == 1);
static_assert(offsetof(GlobalParams, Osc2Mode) == 17);
static_assert(offsetof(GlobalParams, Osc2Shape) == 18);
static_assert(offsetof(GlobalParams, Osc2DblPitchLin) == 32);
static_assert(offsetof(GlobalParams, Filter1Cut) == 40);
static_assert(offsetof(GlobalParams, Filter1Mode) == 48);
static_assert(offsetof(GlobalParams, FilterAttack) == 49);
static_assert(offsetof(GlobalParams, Attack) == 53);
static_assert(offsetof(GlobalParams, Release) == 56);
