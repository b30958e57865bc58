// Display texts of parameter values: times in ms, levels in dB, pitches in semitones.
#include "params/value_display.h"

// The texts take log10 and log2 from the platform's maths library. Nothing rendered
// reads a text, so the last bits they may differ by between builds never reach the sound.
#include <cmath>
#include <cstdio>

#include "params/envelope_time.h"
#include "params/oscillator_settings.h"
#include "params/param_index.h"

char value_text[kValueTextSize];

namespace {

const char* format(const char* pattern, double number) {
  std::snprintf(value_text, sizeof value_text, pattern, number);
  return value_text;
}

const char* decibels(int32_t value, double full_scale) {
  if (value == 0) return "-inf";
  return format("%1.3f dB", 20.0 * std::log10(value / full_scale));
}

}  // namespace

const char* describe_parameter_value(uint32_t index, int32_t value) {
  const double v = value;
  // Offset from the centre, on the integer; 64 bits so that no value can overflow.
  const double centred = static_cast<double>(static_cast<int64_t>(value) - 16384);
  switch (index) {
    case kOsc1Mode:
    case kOsc2Mode:
      // Pictures of the ramp and the pulse; no text is defined for other values.
      if (value == 0) return "////";
      if (value == 1) return "^_^_";
      return "--";
    case kOsc1Shape: case kOsc1Strength: case kOsc1Width:
    case kOsc2Shape: case kOsc2Strength: case kOsc2Width:
    case kFilter1Cut: case kFilter1Emph:
      return format("%1.4f", v / 32767.0);
    case kOsc1Shift:
    case kOsc2Shift:
      return format("%1.4f", v * 15.0 / 32767.0 + 1.0);
    case kOsc1Pitch: case kOsc2Pitch: case kOsc2DblPitch:
      return format("%+1.4f st", 12.0 * std::log2(pitch_ratio(v / 32768.0)));
    case kOsc1Attack: case kOsc1Decay: case kOsc1Release:
    case kOsc2Attack: case kOsc2Decay: case kOsc2Release:
    case kFilterAttack: case kFilterDecay: case kFilterRelease:
    case kAttack: case kDecay: case kRelease:
      return format("%1.3f ms", envelope_segment_ms(value));
    case kOsc1Sustain: case kOsc2Sustain: case kSustain:
      return decibels(value, 127.0);
    case kOsc1Mix: case kOsc2Double: case kOsc2Mix:
      return decibels(value, 32768.0);
    case kOsc2DblPitchLin:
      return format("%+1.4f Hz", centred * 0.001220703125);
    case kFilter1Envelope:
      return format("%+1.4f", centred / 4096.0);
    case kFilter1KeyTrack:
      return format("%+1.4f", centred / 8192.0);
    case kFilter1Mode:
      if (value == 0) return "Lowpass";
      if (value == 1) return "Bandpass";
      if (value == 2) return "Highpass";
      return "--";
    case kFilterSustain:
      return format("%1.3f", v / 127.0);
    default:
      return nullptr;
  }
}
