// Pitch scales from display texts.
#include "midi/pitch_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

namespace {

// Texts round to four decimals: a bend within this of an end is not beyond it.
constexpr double kTextResolution = 1e-4;

// "+2.0000 st", "-0.5000 st" as a number of semitones.
std::optional<double> read_semitones(const std::string& text) {
  constexpr std::string_view kUnit = " st";
  std::string_view number(text);
  if (number.size() <= kUnit.size() || number.substr(number.size() - kUnit.size()) != kUnit) {
    return std::nullopt;
  }
  number.remove_suffix(kUnit.size());
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace

std::shared_ptr<const PitchScale> PitchScale::from_display(
    Range range, const std::function<std::string(int32_t)>& describe) {
  return build(range, [&](int32_t raw) { return read_semitones(describe(raw)); });
}

std::shared_ptr<const PitchScale> PitchScale::from_curve(
    Range range, const std::function<double(int32_t)>& semitones) {
  return build(range, [&](int32_t raw) {
    const double value = semitones(raw);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  });
}

std::shared_ptr<const PitchScale> PitchScale::build(
    Range range, const std::function<std::optional<double>(int32_t)>& semitones) {
  auto scale = std::shared_ptr<PitchScale>(new (std::nothrow) PitchScale());
  if (!scale || range.max_value <= range.min_value) return nullptr;
  scale->min_value_ = range.min_value;
  scale->semitones_.reserve(static_cast<size_t>(range.max_value - range.min_value + 1));
  for (int32_t raw = range.min_value; raw <= range.max_value; ++raw) {
    const std::optional<double> value = semitones(raw);
    if (!value || (!scale->semitones_.empty() && *value < scale->semitones_.back())) return nullptr;
    scale->semitones_.push_back(*value);
  }
  return scale;
}

double PitchScale::semitones(int32_t raw) const {
  const auto last = static_cast<int32_t>(semitones_.size()) - 1;
  return semitones_[static_cast<size_t>(std::clamp(raw - min_value_, 0, last))];
}

PitchScale::Bent PitchScale::bend(int32_t base, double offset) const {
  const auto last = static_cast<int32_t>(semitones_.size()) - 1;
  const int32_t base_index = std::clamp(base - min_value_, 0, last);
  if (offset == 0.0) return {base_index + min_value_, false};
  const double target = semitones_[static_cast<size_t>(base_index)] + offset;
  // At or past an end, the end itself, not the first of the values that show it.
  if (target >= semitones_.back()) {
    return {last + min_value_, target > semitones_.back() + kTextResolution};
  }
  if (target <= semitones_.front()) {
    return {min_value_, target < semitones_.front() - kTextResolution};
  }
  // The nearest shown pitch lies just below or at the first one not below the target.
  const auto first_up = std::lower_bound(semitones_.begin(), semitones_.end(), target);
  double best = std::numeric_limits<double>::infinity();
  if (first_up != semitones_.end()) best = *first_up - target;
  if (first_up != semitones_.begin()) best = std::min(best, target - *(first_up - 1));
  // Every value at that distance, on either side: one run of equal texts, or two.
  auto begin = semitones_.end();
  auto end = semitones_.begin();
  for (const auto at : {first_up - (first_up != semitones_.begin() ? 1 : 0), first_up}) {
    if (at == semitones_.end() || std::fabs(*at - target) != best) continue;
    const auto [run_begin, run_end] = std::equal_range(semitones_.begin(), semitones_.end(), *at);
    begin = std::min(begin, run_begin);
    end = std::max(end, run_end);
  }
  const auto first = static_cast<int32_t>(begin - semitones_.begin());
  const auto past = static_cast<int32_t>(end - semitones_.begin());
  return {std::clamp(base_index, first, past - 1) + min_value_, false};
}
