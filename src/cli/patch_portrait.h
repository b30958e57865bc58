// What a picture of a patch shows, worked out by the engine's own table builder, envelopes and
// filter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "params/parameters.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/wave_table.h"

// The raw value of every global parameter, in table order.
using PatchValues = std::array<int32_t, kGlobalParamCount>;

struct OscillatorPortrait {
  int32_t slot = 1;     // 1 or 2
  bool sounds = false;  // its mix is above silence
  // Level 0 of the wave table the machine builds for the settings: one cycle.
  std::array<int16_t, kTableSlots> wave{};
  // Harmonics 1..128 of that cycle in dB below the strongest; -inf where one is absent.
  std::array<double, RealFft::kSize / 2> harmonics_db{};
};

struct EnvelopePortrait {
  const char* name;           // "Amplitude", "Oscillator 1", "Oscillator 2", "Filter"
  int32_t first_param;        // the attack parameter; decay, sustain and release follow it
  std::vector<float> values;  // one per sample from the note's start
};

// The filter's steady response to one note.
struct FilterCurve {
  uint8_t note = 0;  // note byte
  double note_hz = 0.0;
  double cutoff_hz = 0.0;            // with the filter envelope at its sustain
  double peak_cutoff_hz = 0.0;       // with the filter envelope at its highest
  std::vector<double> gain_db;       // at the portrait's frequencies, envelope at its sustain
  std::vector<double> peak_gain_db;  // the same with the envelope at its highest
};

struct PatchPortrait {
  PatchValues values{};
  int32_t sample_rate = 44100;
  std::array<OscillatorPortrait, 2> oscillators;
  // Amplitude, oscillator 1 and 2 levels, filter: a note held for hold_samples, then released.
  std::array<EnvelopePortrait, 4> envelopes;
  int32_t hold_samples = 0;
  std::vector<double> frequencies;  // Hz, rising by equal ratios
  std::array<FilterCurve, 3> filter_curves;
};

// The notes whose filter responses show key tracking: C-2, C-4 and C-6.
inline constexpr std::array<uint8_t, 3> kPortraitNotes = {0x31, 0x51, 0x71};

// The patch's values as the machine has them once their glides have come to rest: the
// tables of both oscillators, their harmonics, the four envelopes over one held note and
// the filter at three notes, at the sample rate in Hz.
PatchPortrait portray_patch(const PatchValues& values, int32_t sample_rate);
