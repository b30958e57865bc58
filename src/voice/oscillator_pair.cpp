// One oscillator slot: a main table oscillator and a detunable double added at its level.
#include "voice/oscillator_pair.h"

#include "voice/note_frequency.h"

OscillatorPair::OscillatorPair(const OscillatorSettings& settings)
    : settings_(settings),
      main_osc_(settings),
      double_osc_(settings),
      base_frequency_(note_frequency(0)) {}

void OscillatorPair::render_block(float* out, int32_t count) {
  main_osc_.render_block(out, count);
  const double level = settings_.double_level.current;
  if (level == 0.0) return;
  // The level as a float; its product with a sample is exact in double, so the sum is the
  // one rounding.
  double_osc_.add_block(out, count, static_cast<float>(level));
}

void OscillatorPair::set_base_note(int32_t note) { base_frequency_ = note_frequency(note); }
