// The C functions over WebSession; nothing thrown leaves them.
#include "web/web_api.h"

#include <new>

#include "plugin/parameter_table.h"
#include "web/web_session.h"

struct ZuWebSession {
  explicit ZuWebSession(int32_t sample_rate) : session(sample_rate) {}
  WebSession session;
};

namespace {

bool valid_param(int32_t param) { return param >= 0 && param < kGlobalParamCount; }

}  // namespace

extern "C" {

ZuWebSession* zu_web_create(int32_t sample_rate) {
  // The WebAssembly build catches nothing: there a failed allocation stops the module
  // with a trap, which the script sees as an error thrown by this call.
  try {
    return new ZuWebSession(sample_rate);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void zu_web_destroy(ZuWebSession* session) { delete session; }

int32_t zu_web_parameter_count() { return kGlobalParamCount; }
const char* zu_web_parameter_name(int32_t param) {
  return valid_param(param) ? kParameters[param].name : "";
}
int32_t zu_web_parameter_min(int32_t param) {
  return valid_param(param) ? kParameters[param].min_value : 0;
}
int32_t zu_web_parameter_max(int32_t param) {
  return valid_param(param) ? kParameters[param].max_value : 0;
}
int32_t zu_web_parameter_default(int32_t param) {
  return valid_param(param) ? kParameters[param].default_value : 0;
}

void zu_web_set_parameter(ZuWebSession* session, int32_t param, int32_t raw) {
  if (session != nullptr) session->session.set_parameter(param, raw);
}

void zu_web_note_on(ZuWebSession* session, int32_t key, int32_t velocity) {
  if (session != nullptr) session->session.note_on(key, velocity);
}

void zu_web_note_off(ZuWebSession* session, int32_t key) {
  if (session != nullptr) session->session.note_off(key);
}

const float* zu_web_tick_buffer(const ZuWebSession* session) {
  return session != nullptr ? session->session.tick_buffer() : nullptr;
}

int32_t zu_web_tick_samples() { return WebSession::kTickSamples; }

int32_t zu_web_render_tick(ZuWebSession* session) {
  if (session == nullptr) return 0;
  return session->session.render_tick() ? 1 : 0;
}
}
