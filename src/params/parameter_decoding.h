// Turns one oscillator's group of the global block into settings targets.
#pragma once

#include <cstdint>

#include "params/oscillator_settings.h"

// `bytes` is the mode byte followed by the shape, strength, width and shift words.
void decode_oscillator_params(OscillatorSettings& settings, const uint8_t* bytes);
