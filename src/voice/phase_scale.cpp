// The oscillators' shared phase increment per hertz.
#include "voice/phase_scale.h"

double phase_scale = 4294967296.0 / 44100.0;
