// Building one oscillator's table from raw values, through the parameters' own decoding.
#include "web/wave_preview.h"

#include <algorithm>
#include <array>

#include "params/param_index.h"
#include "params/parameters.h"

// Decodes the five raw values that shape one oscillator into a temporary settings bank, then has
// the builder write the table from them. A wrong slot or too short a span returns early and leaves
// the previous table as it was.
void WavePreview::build(int32_t slot, std::span<const int32_t> raw_values) {
  if ((slot != 1 && slot != 2) || raw_values.size() < static_cast<size_t>(kGlobalParamCount)) {
    return;
  }
  constexpr std::array<ParamIndex, 5> kWave1 = {kOsc1Mode, kOsc1Shape, kOsc1Strength, kOsc1Width,
                                                kOsc1Shift};
  constexpr std::array<ParamIndex, 5> kWave2 = {kOsc2Mode, kOsc2Shape, kOsc2Strength, kOsc2Width,
                                                kOsc2Shift};
  SettingsBank bank;
  for (const ParamIndex i : slot == 1 ? kWave1 : kWave2) {
    const Parameter& p = parameter(static_cast<int32_t>(i));
    const int32_t raw = std::clamp(raw_values[i], p.min_value, p.max_value);
    decode_value(p, bank, raw, 44100.0);  // the shape curves do not depend on the rate
  }
  OscillatorSettings& settings = slot == 1 ? bank.osc1_settings : bank.osc2_settings;
  // The bank is new, so no glide has run in it: current is set to target by hand for the builder
  // to see the final shape.
  for (SmoothedInt* value :
       {&settings.shape, &settings.strength, &settings.width, &settings.shift}) {
    value->current = value->target;
  }
  builder_.build(settings, table_);
}
