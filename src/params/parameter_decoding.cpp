// Decoding of an oscillator's mode and shape values from the global block.
#include "params/parameter_decoding.h"

#include <algorithm>

#include "params/block_reader.h"

namespace {

void decode_shape_word(SmoothedInt& field, const uint8_t* bytes) {
  const uint16_t word = read_word(bytes);
  if (word == kNoWord) return;
  // The host stays within 0..32767; a larger word reads as negative, and a negative
  // width would let the table builder's amplitudes grow without bound, so clamp.
  field.target = std::clamp<int32_t>(static_cast<int16_t>(word), 0, 32767);
}

}  // namespace

void decode_oscillator_params(OscillatorSettings& settings, const uint8_t* bytes) {
  const uint8_t mode = bytes[0];
  // Only the two base waves exist; any other byte but the no-value keeps the mode.
  if (mode == 0 || mode == 1) {
    if (mode != settings.mode) settings.changed = 1;
    settings.mode = mode;
  }
  decode_shape_word(settings.shape, bytes + 1);
  decode_shape_word(settings.strength, bytes + 3);
  decode_shape_word(settings.width, bytes + 5);
  decode_shape_word(settings.shift, bytes + 7);
}
