// One parameter of the machine: how the host sees it, where tick takes it, how people read it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "params/block_reader.h"

struct SettingsBank;

// The width of a parameter's field in its block.
enum class ParamKind : uint8_t {
  kNote,  // 1 byte, a note byte of the track row
  kByte,  // 1 byte
  kWord,  // 2 bytes, little-endian, at any byte address
};

// Which block holds the parameter: the global block, or each track's row.
enum class ParamBlock : uint8_t { kGlobal, kTrack };

// The unit a parameter's physical value is counted in.
enum class Unit : uint8_t {
  kNone,      // a plain number: a fraction of the range, or a raw value
  kChoice,    // an integer that stands for one of the named choices
  kHarmonic,  // a harmonic number: 1 is the fundamental
  kSemitones,
  kMilliseconds,
  kHertz,
  kGain,    // an amplitude factor, which people read in decibels
  kFactor,  // a plain multiplier or exponent: an envelope depth, a key tracking
};

// How the display text of a raw value is made.
struct ValueDisplay {
  enum class Style : uint8_t {
    kNone,      // no text: the track parameters
    kNumber,    // `format` of number(raw)
    kDecibels,  // `format` of 20 log10 number(raw); "-inf" for a raw value of 0
    kNames,     // names[raw], and "--" for any value without a name
  };
  Style style = Style::kNone;
  const char* format = nullptr;
  double (*number)(int32_t raw) = nullptr;
  std::span<const char* const> names;
};

struct Parameter {
  // What the host reads in the parameter table.
  const char* name;
  const char* description;
  ParamKind kind;
  ParamBlock block;
  int32_t min_value;
  int32_t max_value;
  int32_t no_value;  // written by the host in a tick that carries no new value
  int32_t default_value;

  // What tick does with a raw value other than the no-value: the curve to the engine's
  // value at the sample rate in Hz, and the field that value lands in. Null for the
  // track row, which tick hands to the voices as it stands.
  double (*engine_value)(int32_t raw, double sample_rate);
  void (*destination)(SettingsBank& bank, double value);

  ValueDisplay display;

  // The physical value of a raw value, in `unit`. Every curve rises with the raw value;
  // a logarithmic one is judged by ratios (nearness, and where hosts should draw it on a
  // log scale). `choices` names the values from min_value on, for kChoice.
  Unit unit;
  double (*physical)(int32_t raw);
  bool logarithmic;
  std::span<const char* const> choices;
};

// Bytes of a field of this kind.
constexpr int32_t field_width(ParamKind kind) { return kind == ParamKind::kWord ? 2 : 1; }

// The raw value of a field as the host wrote it: a byte, or a little-endian word.
inline int32_t read_field(const Parameter& param, const uint8_t* field) {
  return param.kind == ParamKind::kWord ? read_word(field) : field[0];
}
// Writes a raw value into its field, little-endian for words.
void write_field(const Parameter& param, uint8_t* field, int32_t raw);

// Carries a raw value into the bank through the parameter's curve and destination, as
// tick does; the no-value, and every track parameter, changes nothing.
void decode_value(const Parameter& param, SettingsBank& bank, int32_t raw, double sample_rate);

// The physical value of a raw value, in the parameter's unit.
double to_physical(const Parameter& param, int32_t raw);

// The raw value within the parameter's range whose physical value lies nearest to
// `physical`, measured by ratio on logarithmic curves; halfway goes up. Values beyond an
// end give the end; NaN gives the default.
int32_t nearest_raw(const Parameter& param, double physical);

// nearest_raw, telling besides whether the value lay within the range. A value no
// further beyond an end than the step next to that end counts as within, so that a
// rounded text ("0 dB", "17000 Hz") reads back as the end.
struct RawConversion {
  enum class Fit : uint8_t { kWithin, kBelow, kAbove, kNotANumber };
  int32_t raw;
  Fit fit;
};
RawConversion to_raw(const Parameter& param, double physical);

// The symbol people write after a number of this unit: "Hz", "st", "ms", "dB",
// "harmonic", or "" where the number stands alone.
const char* unit_symbol(Unit unit);
// The number people write for a physical value, in unit_symbol(unit): the value itself,
// except that gains are written in decibels (-inf for silence).
double notation_of(Unit unit, double physical);
// The physical value of such a written number.
double physical_of_notation(Unit unit, double written);

// The name of a choice value ("Pulse", "Bandpass"), or null when it has none.
const char* choice_name(const Parameter& param, int32_t raw);
// The raw value a choice name stands for, matched exactly.
std::optional<int32_t> choice_value(const Parameter& param, std::string_view name);
