// One oscillator slot: a main table oscillator and a detunable double added at its level.
#pragma once

#include <cstdint>

#include "params/oscillator_settings.h"
#include "voice/table_oscillator.h"

class OscillatorPair {
 public:
  explicit OscillatorPair(const OscillatorSettings& settings);

  // Overwrites out[0..count-1] with the main oscillator plus the double
  // oscillator at the settings' double level. At a level of exactly 0 the double
  // oscillator neither renders nor advances.
  void render_block(float* out, int32_t count);

  // Takes the frequency of a note byte as the slot's base frequency.
  void set_base_note(int32_t note);

  // Hz; both oscillators play their frequency from their next block on.
  void set_frequencies(double main_frequency, double double_frequency) {
    main_osc_.set_frequency(main_frequency);
    double_osc_.set_frequency(double_frequency);
  }

  double base_frequency() const { return base_frequency_; }
  const TableOscillator& main_osc() const { return main_osc_; }
  const TableOscillator& double_osc() const { return double_osc_; }

 private:
  const OscillatorSettings& settings_;
  TableOscillator main_osc_;
  TableOscillator double_osc_;
  double base_frequency_;  // Hz, the note in force
};
