// A pitch parameter in semitones, read from the machine's own display texts, and the raw
// value nearest a bent pitch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The machine bends no notes itself: a bend moves its oscillator pitch parameters, whose
// curve only the machine knows. It shows each raw value in semitones ("+2.0000 st"), so
// the host reads the curve from those texts, to 0.0001 semitone, once for every raw value.
class PitchScale {
 public:
  // The raw values of a pitch parameter, min_value..max_value.
  struct Range {
    int32_t min_value = 0;
    int32_t max_value = 0;
  };

  // The scale of a parameter from describe(raw), the machine's text for each raw value.
  // Null when a text does not read as semitones or the pitch falls anywhere as the value
  // rises.
  static std::shared_ptr<const PitchScale> from_display(
      Range range, const std::function<std::string(int32_t)>& describe);
  // The scale from the pitch curve itself, for a host that links the engine: semitones(raw)
  // for each raw value. Null when the pitch falls anywhere as the value rises.
  static std::shared_ptr<const PitchScale> from_curve(
      Range range, const std::function<double(int32_t)>& semitones);

  double semitones(int32_t raw) const;

  struct Bent {
    int32_t raw;
    bool held_at_end;  // the bend asked for more than the parameter's range gives
  };
  // The raw value whose pitch lies nearest the pitch of `base` moved by `offset`
  // semitones. A pitch beyond the range gives its end. Of equally near values the one
  // nearest `base` wins, so an offset of 0 keeps `base` as it is.
  Bent bend(int32_t base, double offset) const;

 private:
  static std::shared_ptr<const PitchScale> build(
      Range range, const std::function<std::optional<double>(int32_t)>& semitones);

  int32_t min_value_ = 0;
  std::vector<double> semitones_;  // from min_value_ on
};
