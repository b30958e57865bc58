// One envelope's values over a held note and its release, from the engine's own envelope.
#pragma once

#include <cstdint>
#include <vector>

#include "params/envelope_settings.h"

// The envelope's value after each of `total` samples from its start, released after
// `hold` of them, rendered in the voice's chunks.
std::vector<float> trace_envelope(const EnvelopeSettings& settings, int32_t hold, int32_t total);
