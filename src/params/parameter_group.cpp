// Which section of the voice each global parameter sets.
#include "params/parameter_group.h"

#include "params/param_index.h"

// Sorts a table index into its section by testing it against each section's last index in
// ascending order, so each test relies on the earlier ones having failed and the chain must keep
// the table's order.
ParamGroup parameter_group(int32_t index) {
  // The mixes follow their oscillator's level envelope in the block, yet set the
  // oscillator's own level.
  if (index < 0) return ParamGroup::kTrack;
  const auto i = static_cast<uint32_t>(index);
  // Osc1Mix has index 10, just past its envelope's 6 to 9; without the explicit test it would fall
  // through to oscillator 2.
  if (i <= kOsc1Pitch || i == kOsc1Mix) return ParamGroup::kOscillator1;
  if (i <= kOsc1Release) return ParamGroup::kOscillator1Envelope;
  if (i <= kOsc2DblPitchLin || i == kOsc2Mix) return ParamGroup::kOscillator2;
  if (i <= kOsc2Release) return ParamGroup::kOscillator2Envelope;
  if (i <= kFilter1Mode) return ParamGroup::kFilter;
  if (i <= kFilterRelease) return ParamGroup::kFilterEnvelope;
  if (i <= kRelease) return ParamGroup::kAmpEnvelope;
  return ParamGroup::kTrack;
}

const char* group_name(ParamGroup group) {
  switch (group) {
    case ParamGroup::kOscillator1: return "Oscillator 1";
    case ParamGroup::kOscillator1Envelope: return "Oscillator 1 envelope";
    case ParamGroup::kOscillator2: return "Oscillator 2";
    case ParamGroup::kOscillator2Envelope: return "Oscillator 2 envelope";
    case ParamGroup::kFilter: return "Filter";
    case ParamGroup::kFilterEnvelope: return "Filter envelope";
    case ParamGroup::kAmpEnvelope: return "Amplitude envelope";
    case ParamGroup::kTrack: return "Track";
  }
  // Reached only by a value that matches none of the enumerators.
  return "Track";
}
