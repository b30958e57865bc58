// The curves from a raw parameter value to the quantities it stands for.
#pragma once

#include <cstdint>

// The raw value itself: modes and choices.
double raw_number(int32_t raw);
// A word as a fraction of its full scale 32767: how shape, strength, width and the
// filter's words are shown.
double fraction_of_word(int32_t raw);
// A word divided by 32768, exactly (a multiplication by 2^-15): 32768 gives 1. The
// pitch targets and the mix and double levels.
double normalised_word(int32_t raw);
// A shape value as the table builder takes it: the word read as a signed 16-bit integer
// and held within 0..32767, since a negative width would let the builder's amplitudes
// grow without bound.
double shape_value(int32_t raw);
// The harmonic that a shift word moves the fundamental to: 1 (none) to 16.
double harmonic_of_shift(int32_t raw);
// A pitch word in semitones from the note: -12 at 0, 0 at 16384, +12 at 32768.
double pitch_semitones(int32_t raw);
// A level byte over 127: 127 is full level, 128 slightly above it.
double level_of_byte(int32_t raw);
// The double oscillator's linear detune, 20 / 16384 Hz per step from the centre 16384:
// -20 Hz at 0, +20 Hz at 32768.
double detune_hz(int32_t raw);
// The filter envelope's depth, -4 at 0 to just under +4, 0 at the centre 16384.
double envelope_depth(int32_t raw);
// The filter's key-tracking exponent, -2 at 0 to just under +2, 0 at the centre.
double key_track_exponent(int32_t raw);

// A curve that does not depend on the sample rate, as tick calls curves.
template <double (*curve)(int32_t)>
double at_any_rate(int32_t raw, double) {
  return curve(raw);
}
