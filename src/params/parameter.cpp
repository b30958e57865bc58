// Reading, decoding and converting one parameter's values through its descriptor.
#include "params/parameter.h"

#include <cmath>

namespace {

// Where a physical value lies on the curve's own scale: by ratio on logarithmic curves.
double scaled(const Parameter& param, double physical) {
  // The logarithm turns equal ratios into equal distances, so to_raw can use the same subtractions
  // for both kinds of curve.
  return param.logarithmic ? std::log(physical) : physical;
}

}  // namespace

void write_field(const Parameter& param, uint8_t* field, int32_t raw) {
  field[0] = static_cast<uint8_t>(raw & 0xff);
  // For one-byte kinds the next byte belongs to another field and must stay untouched.
  if (param.kind == ParamKind::kWord) field[1] = static_cast<uint8_t>((raw >> 8) & 0xff);
}

void decode_value(const Parameter& param, SettingsBank& bank, int32_t raw, double sample_rate) {
  // Returning here also keeps engine_value from being called for a parameter without a
  // destination.
  if (raw == param.no_value || param.destination == nullptr) return;
  param.destination(bank, param.engine_value(raw, sample_rate));
}

double to_physical(const Parameter& param, int32_t raw) { return param.physical(raw); }

int32_t nearest_raw(const Parameter& param, double physical) {
  // NaN fails every comparison, so without this the first range test below would return the
  // minimum.
  if (std::isnan(physical)) return param.default_value;
  int32_t low = param.min_value;
  int32_t high = param.max_value;
  // These two tests also establish the bisection's invariant, and they settle a range of a single
  // value.
  if (!(physical > to_physical(param, low))) return low;
  if (!(physical < to_physical(param, high))) return high;
  // Bisection for the first raw value at or above `physical`: to_physical(low) <
  // physical <= to_physical(high) holds throughout.
  while (high - low > 1) {
    // Halving the difference avoids the overflow that low + high could cause.
    const int32_t middle = low + (high - low) / 2;
    if (to_physical(param, middle) < physical) {
      low = middle;
    } else {
      high = middle;
    }
  }
  // Between neighbours 100 and 200, a value of 145 goes to 200 on a logarithmic curve (1.45
  // against about 1.38) but to 100 on a linear one (45 against 55).
  const double below = to_physical(param, low);
  const double above = to_physical(param, high);
  // Halfway values go up.
  if (param.logarithmic) return physical / below < above / physical ? low : high;
  return physical - below < above - physical ? low : high;
}

RawConversion to_raw(const Parameter& param, double physical) {
  using Fit = RawConversion::Fit;
  if (std::isnan(physical)) return {param.default_value, Fit::kNotANumber};
  const int32_t raw = nearest_raw(param, physical);
  const int32_t low = param.min_value;
  const int32_t high = param.max_value;
  // A logarithmic curve has no place for a value at or below 0.
  if (param.logarithmic && !(physical > 0.0)) return {raw, Fit::kBelow};
  if (low < high) {
    // A negative value must not get this far on a logarithmic curve: its logarithm is NaN, which
    // fails both comparisons and would come out as kWithin.
    const double value = scaled(param, physical);
    const double first = scaled(param, to_physical(param, low));
    const double second = scaled(param, to_physical(param, low + 1));
    // With end values 100 and 110 the limit is 90, or about 90.9 on a logarithmic curve; a value
    // exactly on the limit still fits.
    if (value < first - (second - first)) return {raw, Fit::kBelow};
    const double last = scaled(param, to_physical(param, high));
    const double before_last = scaled(param, to_physical(param, high - 1));
    if (value > last + (last - before_last)) return {raw, Fit::kAbove};
  } else if (physical != to_physical(param, low)) {
    // A single-value range has no step to serve as tolerance, so only an exact match fits.
    return {raw, physical < to_physical(param, low) ? Fit::kBelow : Fit::kAbove};
  }
  return {raw, Fit::kWithin};
}

const char* unit_symbol(Unit unit) {
  switch (unit) {
    case Unit::kHarmonic: return "harmonic";
    case Unit::kSemitones: return "st";
    case Unit::kMilliseconds: return "ms";
    case Unit::kHertz: return "Hz";
    case Unit::kGain: return "dB";
    case Unit::kNone:
    case Unit::kChoice:
    case Unit::kFactor: return "";
  }
  return "";
}

double notation_of(Unit unit, double physical) {
  // A gain of 0.5 reads as about -6.02 dB.
  return unit == Unit::kGain ? 20.0 * std::log10(physical) : physical;
}

double physical_of_notation(Unit unit, double written) {
  // Minus infinity decibels comes back as a gain of 0, so silence survives the round trip.
  return unit == Unit::kGain ? std::pow(10.0, written / 20.0) : written;
}

const char* choice_name(const Parameter& param, int32_t raw) {
  // Subtracting in 64 bits keeps a raw value far from min_value from overflowing before the range
  // check.
  const int64_t slot = static_cast<int64_t>(raw) - param.min_value;
  if (slot < 0 || slot >= static_cast<int64_t>(param.choices.size())) return nullptr;
  return param.choices[static_cast<std::size_t>(slot)];
}

std::optional<int32_t> choice_value(const Parameter& param, std::string_view name) {
  for (std::size_t i = 0; i < param.choices.size(); ++i) {
    // Compares the characters, not the pointers; if a name occurs twice, the lower raw value wins.
    if (name == param.choices[i]) return param.min_value + static_cast<int32_t>(i);
  }
  return std::nullopt;
}
