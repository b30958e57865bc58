// The machine's parameters, one descriptor each: the globals in block order, then the track row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "params/block_reader.h"
#include "params/envelope_settings.h"
#include "params/envelope_time.h"
#include "params/filter_settings.h"
#include "params/oscillator_settings.h"
#include "params/param_index.h"
#include "params/parameter.h"
#include "params/settings_bank.h"
#include "params/value_curves.h"

namespace parameter_table {

// Destinations: the target of a smoothed field of a record, or a record's own setter.
template <auto record, auto field>
void target_of(SettingsBank& bank, double value) {
  auto& smoothed = (bank.*record).*field;
  smoothed.target = static_cast<decltype(smoothed.target)>(value);
}

template <auto record, auto setter>
void apply_to(SettingsBank& bank, double value) {
  setter(bank.*record, value);
}

inline constexpr auto kOsc1 = &SettingsBank::osc1_settings;
inline constexpr auto kOsc2 = &SettingsBank::osc2_settings;
inline constexpr auto kFilter = &SettingsBank::filter_settings;

inline constexpr const char* kWaveNames[] = {"Ramp", "Pulse"};
// Pictures of the ramp and the pulse.
inline constexpr const char* kWavePictures[] = {"////", "^_^_"};
inline constexpr const char* kFilterModeNames[] = {"Lowpass", "Bandpass", "Highpass"};

using Destination = void (*)(SettingsBank&, double);
using Style = ValueDisplay::Style;

inline constexpr int32_t kWordMax = 32767;
// The pitch and detune words run to 32768, so that the top of the range is exactly one
// octave up, and 20 Hz.
inline constexpr int32_t kCentredWordMax = 32768;
// Envelope bytes run to 128; a sustain of 128 lies a little above full level.
inline constexpr int32_t kTimeByteMax = 128;

constexpr Parameter global_byte(const char* name, int32_t max, int32_t def) {
  return {name,    name, ParamKind::kByte, ParamBlock::kGlobal, 0,     max, kNoByte, def, nullptr,
          nullptr, {},   Unit::kNone,      raw_number,          false, {}};
}

constexpr Parameter global_word(const char* name, int32_t max, int32_t def) {
  return {name,    name, ParamKind::kWord, ParamBlock::kGlobal, 0,     max, kNoWord, def, nullptr,
          nullptr, {},   Unit::kNone,      raw_number,          false, {}};
}

constexpr Parameter oscillator_mode(const char* name, Destination to) {
  Parameter p = global_byte(name, 1, 0);
  p.engine_value = at_any_rate<raw_number>;
  p.destination = to;
  p.display = {Style::kNames, nullptr, nullptr, kWavePictures};
  p.unit = Unit::kChoice;
  p.choices = kWaveNames;
  return p;
}

// Shape, strength and width: integers for the table builder, shown as fractions.
constexpr Parameter shape_word(const char* name, int32_t def, Destination to) {
  Parameter p = global_word(name, kWordMax, def);
  p.engine_value = at_any_rate<shape_value>;
  p.destination = to;
  p.display = {Style::kNumber, "%1.4f", fraction_of_word, {}};
  p.physical = fraction_of_word;
  return p;
}

constexpr Parameter shift_word(const char* name, Destination to) {
  Parameter p = shape_word(name, 0, to);
  p.display = {Style::kNumber, "%1.4f", harmonic_of_shift, {}};
  p.unit = Unit::kHarmonic;
  p.physical = harmonic_of_shift;
  return p;
}

constexpr Parameter pitch_word(const char* name, Destination to) {
  Parameter p = global_word(name, kCentredWordMax, 16384);
  p.engine_value = at_any_rate<normalised_word>;
  p.destination = to;
  p.display = {Style::kNumber, "%+1.4f st", pitch_semitones, {}};
  p.unit = Unit::kSemitones;
  p.physical = pitch_semitones;
  return p;
}

// A mix or double level: the word over 32768 as the level target, shown in decibels.
constexpr Parameter level_word(const char* name, int32_t def, Destination to) {
  Parameter p = global_word(name, kWordMax, def);
  p.engine_value = at_any_rate<normalised_word>;
  p.destination = to;
  p.display = {Style::kDecibels, "%1.3f dB", normalised_word, {}};
  p.unit = Unit::kGain;
  p.physical = normalised_word;
  return p;
}

// An attack, decay or release time: the segment in samples at the sample rate.
constexpr Parameter time_byte(const char* name, int32_t def, Destination to) {
  Parameter p = global_byte(name, kTimeByteMax, def);
  p.engine_value = segment_samples;
  p.destination = to;
  p.display = {Style::kNumber, "%1.3f ms", envelope_segment_ms, {}};
  p.unit = Unit::kMilliseconds;
  p.physical = envelope_segment_ms;
  p.logarithmic = true;
  return p;
}

// A sustain level byte, shown in decibels.
constexpr Parameter sustain_byte(const char* name, int32_t def, Destination to) {
  Parameter p = global_byte(name, kTimeByteMax, def);
  p.engine_value = at_any_rate<level_of_byte>;
  p.destination = to;
  p.display = {Style::kDecibels, "%1.3f dB", level_of_byte, {}};
  p.unit = Unit::kGain;
  p.physical = level_of_byte;
  return p;
}

// An envelope's four bytes: attack, decay, sustain, release.
template <auto record>
constexpr std::array<Parameter, 4> envelope(const char* attack, const char* decay,
                                            const char* sustain, const char* release,
                                            std::array<int32_t, 4> defaults) {
  return {time_byte(attack, defaults[0], apply_to<record, set_attack>),
          time_byte(decay, defaults[1], apply_to<record, set_decay>),
          sustain_byte(sustain, defaults[2], apply_to<record, set_sustain>),
          time_byte(release, defaults[3], apply_to<record, set_release>)};
}

constexpr Parameter detune_word() {
  Parameter p = global_word("Osc2DblPitchLin", kCentredWordMax, 16384);
  p.engine_value = at_any_rate<detune_hz>;
  p.destination = target_of<kOsc2, &OscillatorSettings::double_pitch_lin>;
  p.display = {Style::kNumber, "%+1.4f Hz", detune_hz, {}};
  p.unit = Unit::kHertz;
  p.physical = detune_hz;
  return p;
}

// The cutoff is shown as a plain fraction, and counted in hertz.
constexpr Parameter cutoff_word() {
  Parameter p = global_word("Filter1Cut", kWordMax, kWordMax);
  p.engine_value = cutoff_curve;
  p.destination = target_of<kFilter, &FilterSettings::cutoff>;
  p.display = {Style::kNumber, "%1.4f", fraction_of_word, {}};
  p.unit = Unit::kHertz;
  p.physical = cutoff_hz;
  p.logarithmic = true;
  return p;
}

// The emphasis is shown and counted as a plain fraction; its damping curve is the engine's.
constexpr Parameter emphasis_word() {
  Parameter p = global_word("Filter1Emph", kWordMax, 0);
  p.engine_value = at_any_rate<emphasis_curve>;
  p.destination = target_of<kFilter, &FilterSettings::emphasis>;
  p.display = {Style::kNumber, "%1.4f", fraction_of_word, {}};
  p.physical = fraction_of_word;
  return p;
}

// The filter envelope's depth and the key tracking: signed factors about the centre.
template <double (*curve)(int32_t)>
constexpr Parameter centred_word(const char* name, Destination to) {
  Parameter p = global_word(name, kWordMax, 16384);
  p.engine_value = at_any_rate<curve>;
  p.destination = to;
  p.display = {Style::kNumber, "%+1.4f", curve, {}};
  p.unit = Unit::kFactor;
  p.physical = curve;
  return p;
}

constexpr Parameter filter_mode() {
  Parameter p = global_byte("Filter1Mode", 2, 0);
  p.engine_value = at_any_rate<raw_number>;
  p.destination = apply_to<kFilter, set_filter_mode>;
  p.display = {Style::kNames, nullptr, nullptr, kFilterModeNames};
  p.unit = Unit::kChoice;
  p.choices = kFilterModeNames;
  return p;
}

// The track row: the note's no-value is 0, and a delay of 0 is "no delay".
constexpr Parameter track_param(ParamKind kind, const char* name, const char* description,
                                int32_t min, int32_t max, int32_t no_value, int32_t def) {
  return {name,    description, kind, ParamBlock::kTrack, min,        max,   no_value, def,
          nullptr, nullptr,     {},   Unit::kNone,        raw_number, false, {}};
}

inline constexpr auto kOsc1Envelope = envelope<&SettingsBank::osc1_env_settings>(
    "Osc1Attack", "Osc1Decay", "Osc1Sustain", "Osc1Release", {0, 0, 128, 128});
inline constexpr auto kOsc2Envelope = envelope<&SettingsBank::osc2_env_settings>(
    "Osc2Attack", "Osc2Decay", "Osc2Sustain", "Osc2Release", {0, 0, 128, 128});
inline constexpr auto kFilterEnvelope = envelope<&SettingsBank::filter_env_settings>(
    "FilterAttack", "FilterDecay", "FilterSustain", "FilterRelease", {6, 30, 50, 20});
inline constexpr auto kAmpEnvelope = envelope<&SettingsBank::amp_env_settings>(
    "Attack", "Decay", "Sustain", "Release", {6, 30, 50, 20});

// The filter envelope's sustain is the level of the cutoff's modulation, not a loudness:
// shown and counted as the plain level.
constexpr Parameter filter_sustain() {
  Parameter p = kFilterEnvelope[2];
  p.display = {Style::kNumber, "%1.3f", level_of_byte, {}};
  p.unit = Unit::kFactor;
  return p;
}

}  // namespace parameter_table

// In the host's table order; ParamIndex names the positions.
inline constexpr auto kParameterList = [] {
  using namespace parameter_table;
  return std::to_array<Parameter>({
      oscillator_mode("Osc1Mode", apply_to<kOsc1, set_oscillator_mode>),
      shape_word("Osc1Shape", 0, target_of<kOsc1, &OscillatorSettings::shape>),
      shape_word("Osc1Strength", 0, target_of<kOsc1, &OscillatorSettings::strength>),
      shape_word("Osc1Width", kWordMax, target_of<kOsc1, &OscillatorSettings::width>),
      shift_word("Osc1Shift", target_of<kOsc1, &OscillatorSettings::shift>),
      pitch_word("Osc1Pitch", target_of<kOsc1, &OscillatorSettings::pitch>),
      kOsc1Envelope[0],
      kOsc1Envelope[1],
      kOsc1Envelope[2],
      kOsc1Envelope[3],
      level_word("Osc1Mix", kWordMax, target_of<kOsc1, &OscillatorSettings::mix>),
      oscillator_mode("Osc2Mode", apply_to<kOsc2, set_oscillator_mode>),
      shape_word("Osc2Shape", 0, target_of<kOsc2, &OscillatorSettings::shape>),
      shape_word("Osc2Strength", 0, target_of<kOsc2, &OscillatorSettings::strength>),
      shape_word("Osc2Width", kWordMax, target_of<kOsc2, &OscillatorSettings::width>),
      shift_word("Osc2Shift", target_of<kOsc2, &OscillatorSettings::shift>),
      pitch_word("Osc2Pitch", target_of<kOsc2, &OscillatorSettings::pitch>),
      level_word("Osc2Double", 0, target_of<kOsc2, &OscillatorSettings::double_level>),
      pitch_word("Osc2DblPitch", target_of<kOsc2, &OscillatorSettings::double_pitch>),
      detune_word(),
      kOsc2Envelope[0],
      kOsc2Envelope[1],
      kOsc2Envelope[2],
      kOsc2Envelope[3],
      level_word("Osc2Mix", 0, target_of<kOsc2, &OscillatorSettings::mix>),
      cutoff_word(),
      emphasis_word(),
      centred_word<envelope_depth>("Filter1Envelope",
                                   target_of<kFilter, &FilterSettings::env_amount>),
      centred_word<key_track_exponent>("Filter1KeyTrack",
                                       target_of<kFilter, &FilterSettings::key_track>),
      filter_mode(),
      kFilterEnvelope[0],
      kFilterEnvelope[1],
      filter_sustain(),
      kFilterEnvelope[3],
      kAmpEnvelope[0],
      kAmpEnvelope[1],
      kAmpEnvelope[2],
      kAmpEnvelope[3],
      track_param(ParamKind::kNote, "Note", "Note", 1, 156, 0, 0),
      track_param(ParamKind::kByte, "Velocity", "Note velocity", 0, 128, kNoByte, 128),
      track_param(ParamKind::kByte, "Delay", "Trigger delay", 0, 127, 0, 0),
  });
}();

inline constexpr int32_t kParamCount = static_cast<int32_t>(kParameterList.size());
inline constexpr int32_t kGlobalParamCount = [] {
  int32_t count = 0;
  for (const Parameter& p : kParameterList) count += p.block == ParamBlock::kGlobal;
  return count;
}();
inline constexpr int32_t kTrackParamCount = kParamCount - kGlobalParamCount;
static_assert(kParamCount == kDelay + 1);

// The descriptor of a parameter by its index in the table.
constexpr const Parameter& parameter(int32_t index) {
  return kParameterList[static_cast<std::size_t>(index)];
}

// Width of a parameter's field in bytes: 2 for words, 1 otherwise.
constexpr int32_t param_width(int32_t index) { return field_width(parameter(index).kind); }

// Byte offset of every parameter's field in its block: fields follow each other in table
// order without gaps, and the track row starts again at 0. Counted once, at compile time,
// so that a writer of every field does not walk the table for each.
inline constexpr std::array<int32_t, kParamCount> kParamOffsets = [] {
  std::array<int32_t, kParamCount> offsets{};
  int32_t global = 0;
  int32_t track = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    int32_t& next = parameter(i).block == ParamBlock::kGlobal ? global : track;
    offsets[static_cast<std::size_t>(i)] = next;
    next += param_width(i);
  }
  return offsets;
}();

constexpr int32_t param_offset(int32_t index) {
  return kParamOffsets[static_cast<std::size_t>(index)];
}

// Bytes of the global block and of a track row.
inline constexpr int32_t kGlobalBlockBytes =
    param_offset(kGlobalParamCount - 1) + param_width(kGlobalParamCount - 1);
inline constexpr int32_t kTrackRowBytes =
    param_offset(kParamCount - 1) + param_width(kParamCount - 1);

// A parameter by its exact name, or null.
const Parameter* find_parameter(std::string_view name);
// Its index in the table.
int32_t parameter_index(const Parameter& param);
