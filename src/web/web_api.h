// The engine as plain C functions, for the browser's script (and a native reference).
#pragma once

#include <cstdint>

extern "C" {

struct ZuWebSession;

// A session at the given sample rate, or null when it cannot be made.
ZuWebSession* zu_web_create(int32_t sample_rate);
void zu_web_destroy(ZuWebSession* session);

// The number of global parameters, and one's name (a C string in the module's memory,
// empty for an index out of range), range and default raw value.
int32_t zu_web_parameter_count();
const char* zu_web_parameter_name(int32_t param);
int32_t zu_web_parameter_min(int32_t param);
int32_t zu_web_parameter_max(int32_t param);
int32_t zu_web_parameter_default(int32_t param);

void zu_web_set_parameter(ZuWebSession* session, int32_t param, int32_t raw);
void zu_web_note_on(ZuWebSession* session, int32_t key, int32_t velocity);
void zu_web_note_off(ZuWebSession* session, int32_t key);

// The 128 samples that each render writes; the address stays the same for the session's
// life, and the module's memory never grows, so a view on it stays valid.
const float* zu_web_tick_buffer(const ZuWebSession* session);
int32_t zu_web_tick_samples();
// Renders the next tick into the buffer; answers 1 when it sounded, 0 when silent.
int32_t zu_web_render_tick(ZuWebSession* session);
}
