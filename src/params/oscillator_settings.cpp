// Smoothing step and pitch curve of an oscillator slot's settings.
#include "params/oscillator_settings.h"

#include "maths/maths.h"

// Advances the smoothed settings by one step, takes new modes and maps a normalised pitch to a
// ratio. set_oscillator_mode raises `changed`, and the next smooth() reports and clears it, so one
// mode change asks for one rebuild.
bool OscillatorSettings::smooth() {
  // Every shape value steps, whatever the others answer.
  const bool shape_moved = shape.step();
  const bool strength_moved = strength.step();
  const bool width_moved = width.step();
  const bool shift_moved = shift.step();
  const bool mode_changed = changed != 0;
  changed = 0;
  pitch.step();
  double_level.step();
  double_pitch.step();
  double_pitch_lin.step();
  mix.step();
  return shape_moved || strength_moved || width_moved || shift_moved || mode_changed;
}

void set_oscillator_mode(OscillatorSettings& settings, double mode) {
  if (mode != 0.0 && mode != 1.0) return;
  const auto m = static_cast<int32_t>(mode);
  // Only ever raised here: setting the same mode again before the next smooth() must not lose a
  // pending change.
  if (m != settings.mode) settings.changed = 1;
  settings.mode = m;
}

double pitch_ratio(double x) {
  constexpr double kPi = 3.141592653589793;
  const double t = 2.0 * kPi * (x - 0.5);
  const double c = maths::cos(t) / 2.0;
  // At x = 0.25, t is -pi/2 and c is 0, so s = -0.5 and the ratio is about 0.707.
  const double s = t >= 0.0 ? 0.5 - c : c - 0.5;
  return maths::exp2(s);
}
