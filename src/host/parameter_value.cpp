// Reading and writing parameter values in units, through the parameter model's curves.
#include "host/parameter_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "params/parameters.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A sign and decimal digits only: a raw value. Longer texts are out of every range anyway.
bool is_integer_text(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string raw_range(const ParameterDescriptor& param) {
  return std::to_string(param.min_value) + ".." + std::to_string(param.max_value);
}

// Parameters whose values lie on both sides of zero are written with a sign either way.
bool is_signed(const Parameter& param) { return to_physical(param, param.min_value) < 0.0; }

// The unit symbol as written after a number: after a blank, or nothing.
std::string unit_suffix(const Parameter& param) {
  const std::string symbol = unit_symbol(param.unit);
  return symbol.empty() ? std::string() : " " + symbol;
}

// A number's text as written: with its unit, or, without one, with a decimal point, since a
// whole number would read as a raw value.
std::string with_unit(const Parameter& param, std::string text) {
  if (unit_symbol(param.unit)[0] == '\0' && text.find('.') == std::string::npos) text += ".0";
  return text + unit_suffix(param);
}

// `value` rounded to `digits` significant digits, in fixed notation without trailing zeros.
std::string fixed_text(double value, int digits, bool with_plus) {
  if (std::isinf(value)) return value < 0 ? "-inf" : (with_plus ? "+inf" : "inf");
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
  const double rounded = std::strtod(scientific, nullptr);
  const int exponent =
      rounded == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  const int decimals = std::max(0, digits - 1 - exponent);
  char text[128];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  if (with_plus && out[0] != '-' && out != "0") out = "+" + out;
  return out;
}

// The raw value a number in the parameter's notation (decibels for gains) stands for, when
// it lies within the range.
std::optional<int32_t> raw_of_notation(const Parameter& param, double written) {
  const RawConversion conversion = to_raw(param, physical_of_notation(param.unit, written));
  if (conversion.fit != RawConversion::Fit::kWithin) return std::nullopt;
  return conversion.raw;
}

// "Lowpass, Bandpass or Highpass".
std::string choice_list(const Parameter& param) {
  std::string out;
  for (int32_t raw = param.min_value; raw <= param.max_value; ++raw) {
    const char* name = choice_name(param, raw);
    if (name == nullptr) continue;
    if (!out.empty()) out += raw == param.max_value ? " or " : ", ";
    out += name;
  }
  return out;
}

}  // namespace

const Parameter* model_of(const ParameterDescriptor& param) {
  const Parameter* model = find_parameter(param.name);
  if (model == nullptr || model->block != ParamBlock::kGlobal ||
      model->min_value != param.min_value || model->max_value != param.max_value ||
      field_width(model->kind) != param.width) {
    return nullptr;
  }
  return model;
}

bool written_in_units(const Parameter& param) {
  return param.unit == Unit::kChoice || unit_symbol(param.unit)[0] != '\0';
}

std::string written_value(const Parameter& param, int32_t raw) {
  if (param.unit == Unit::kChoice) {
    if (const char* name = choice_name(param, raw)) return name;
  }
  const double notation = notation_of(param.unit, to_physical(param, raw));
  const bool with_plus = is_signed(param);
  if (std::isinf(notation)) return fixed_text(notation, 1, with_plus) + unit_suffix(param);
  // Only a number between the neighbours' values can read back as this raw value: the
  // reading through the curve is left for those. At an end the end itself is the bound, so
  // that no text lies beyond the range; the curve's last bits of rounding (17000 Hz comes
  // out a hair below 17000) are not beyond it.
  const double slack = std::fabs(notation) * 1e-12;
  const double below = raw > param.min_value ? notation_of(param.unit, to_physical(param, raw - 1))
                                             : notation - slack;
  const double above = raw < param.max_value ? notation_of(param.unit, to_physical(param, raw + 1))
                                             : notation + slack;
  const bool low_end = raw == param.min_value;
  const bool high_end = raw == param.max_value;
  for (int digits = 1; digits <= 17; ++digits) {
    std::string text = fixed_text(notation, digits, with_plus);
    const double written = std::strtod(text.c_str(), nullptr);
    const bool inside = (low_end ? written >= below : written > below) &&
                        (high_end ? written <= above : written < above);
    if (!inside || raw_of_notation(param, written) != raw) continue;
    return with_unit(param, std::move(text));
  }
  return std::to_string(raw);
}

std::string written_range(const ParameterDescriptor& param) {
  const Parameter* model = model_of(param);
  if (model == nullptr) return raw_range(param);
  if (model->unit == Unit::kChoice) return choice_list(*model) + " (raw " + raw_range(param) + ")";
  // The true ends, to six figures: 27702.5 ms, not a rounder text that reads back as the end.
  constexpr int kEndDigits = 6;
  const auto end = [&](int32_t raw) {
    return with_unit(*model, fixed_text(notation_of(model->unit, to_physical(*model, raw)),
                                        kEndDigits, is_signed(*model)));
  };
  return end(param.min_value) + ".." + end(param.max_value) + " (raw " + raw_range(param) + ")";
}

ValueReading read_parameter_value(const ParameterDescriptor& param, std::string_view written) {
  const std::string_view text = trimmed(written);
  auto refuse = [&](std::string why) { return ValueReading{0, std::move(why)}; };
  auto out_of_range = [&] {
    return refuse(param.name + " takes " + written_range(param) + ", found " + in_quotes(written));
  };
  if (text.empty())
    return refuse(param.name + " takes " + written_range(param) + ", found nothing");

  if (is_integer_text(text)) {
    // More than 13 digits lie beyond every range: such a text need not be converted to know it.
    int64_t value = 0;
    const std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    if (digits.size() > 13) return out_of_range();
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!param.in_range(value)) return out_of_range();
    return {static_cast<int32_t>(value), {}};
  }

  const Parameter* model = model_of(param);
  if (model == nullptr) {
    return refuse(param.name + " takes raw integers " + raw_range(param) + ", found " +
                  in_quotes(written) + " (this machine's " + param.name +
                  " is not the one whose units tesslo knows)");
  }
  if (model->unit == Unit::kChoice) {
    for (int32_t raw = model->min_value; raw <= model->max_value; ++raw) {
      const char* name = choice_name(*model, raw);
      if (name != nullptr && same_ignoring_case(text, name)) return {raw, {}};
    }
    return out_of_range();
  }

  // A number: from_chars takes no plus sign, and reads "inf" and "nan" as well. A sign
  // after the plus ("+-3") is no number.
  std::string_view number = text;
  if (number[0] == '+') number.remove_prefix(1);
  double value = 0.0;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  if (parsed.ec == std::errc::invalid_argument || parsed.ptr == number.data() ||
      (number.data() != text.data() && number[0] == '-')) {
    return refuse(param.name + " takes a number" + unit_suffix(*model) + " or a raw integer, " +
                  written_range(param) + ", found " + in_quotes(written));
  }
  if (parsed.ec == std::errc::result_out_of_range) return out_of_range();
  const std::string_view unit =
      trimmed(number.substr(static_cast<size_t>(parsed.ptr - number.data())));
  const std::string symbol = unit_symbol(model->unit);
  if (symbol.empty() && !unit.empty()) {
    return refuse(param.name + " is a plain number, written without a unit, such as " +
                  in_quotes(written_value(*model, model->default_value)) + "; found " +
                  in_quotes(written));
  }
  if (!symbol.empty() && !same_ignoring_case(unit, symbol)) {
    return refuse(param.name + " is written in " + symbol + ", such as " +
                  in_quotes(written_value(*model, model->default_value)) +
                  ", or as a raw integer " + raw_range(param) + "; found " + in_quotes(written));
  }
  if (std::isnan(value)) return refuse(param.name + " takes a number, found " + in_quotes(written));
  const std::optional<int32_t> raw = raw_of_notation(*model, value);
  if (!raw) return out_of_range();
  return {*raw, {}};
}
