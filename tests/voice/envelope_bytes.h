// An envelope's four parameter bytes applied to a settings record, as tick applies them.
#pragma once

#include <cstdint>

#include "params/envelope_settings.h"
#include "params/value_curves.h"

namespace voice_test {

// bytes: attack, decay, sustain, release; 255 leaves its field as it is.
inline void apply_envelope_bytes(EnvelopeSettings& s, const uint8_t (&bytes)[4],
                                 double sample_rate) {
  constexpr uint8_t kNoValue = 255;
  if (bytes[0] != kNoValue) set_attack(s, segment_samples(bytes[0], sample_rate));
  if (bytes[1] != kNoValue) set_decay(s, segment_samples(bytes[1], sample_rate));
  if (bytes[2] != kNoValue) set_sustain(s, level_of_byte(bytes[2]));
  if (bytes[3] != kNoValue) set_release(s, segment_samples(bytes[3], sample_rate));
}

}  // namespace voice_test
