// Renders a scripted performance through the C functions natively, as raw 32-bit floats.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_api.h"

namespace {

constexpr const char* kUsage =
    "usage: zu_web_reference RATE TICKS OUT.f32 [EVENT]...\n"
    "  EVENT: set@TICK:PARAM:RAW  on@TICK:KEY:VELOCITY  off@TICK:KEY\n"
    "  Events apply before their tick renders; OUT gets TICKS x 128 little-endian floats.\n";

enum class Kind { kSet, kOn, kOff };

struct Event {
  Kind kind;
  int32_t tick;
  int32_t a;
  int32_t b;
};

bool parse_int(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end;
}

// Splits "name@n:n[:n]" into its kind and numbers.
bool parse_event(std::string_view text, Event& event) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, at);
  int32_t fields[3] = {0, 0, 0};
  size_t count = 0;
  for (std::string_view rest = text.substr(at + 1);; ) {
    const size_t colon = rest.find(':');
    if (count == 3 || !parse_int(rest.substr(0, colon), fields[count++])) return false;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  if (name == "set" && count == 3) {
    event = {Kind::kSet, fields[0], fields[1], fields[2]};
  } else if (name == "on" && count == 3) {
    event = {Kind::kOn, fields[0], fields[1], fields[2]};
  } else if (name == "off" && count == 2) {
    event = {Kind::kOff, fields[0], fields[1], 0};
  } else {
    return false;
  }
  return event.tick >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t rate = 0;
  int32_t ticks = 0;
  if (argc < 4 || !parse_int(argv[1], rate) || rate <= 0 || !parse_int(argv[2], ticks) ||
      ticks <= 0) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::vector<Event> events;
  for (int i = 4; i < argc; ++i) {
    Event event{};
    if (!parse_event(argv[i], event)) {
      std::fprintf(stderr, "zu_web_reference: argument %d: not an event: %s\n%s", i, argv[i], kUsage);
      return 1;
    }
    events.push_back(event);
  }

  ZuWebSession* session = zu_web_create(rate);
  if (session == nullptr) {
    std::fputs("zu_web_reference: out of memory\n", stderr);
    return 2;
  }
  const int32_t tick_samples = zu_web_tick_samples();
  std::vector<float> out(static_cast<size_t>(ticks) * static_cast<size_t>(tick_samples));
  for (int32_t tick = 0; tick < ticks; ++tick) {
    for (const Event& e : events) {
      if (e.tick != tick) continue;
      switch (e.kind) {
        case Kind::kSet: zu_web_set_parameter(session, e.a, e.b); break;
        case Kind::kOn: zu_web_note_on(session, e.a, e.b); break;
        case Kind::kOff: zu_web_note_off(session, e.a); break;
      }
    }
    zu_web_render_tick(session);
    std::memcpy(out.data() + static_cast<size_t>(tick) * static_cast<size_t>(tick_samples),
                zu_web_tick_buffer(session), sizeof(float) * static_cast<size_t>(tick_samples));
  }
  zu_web_destroy(session);

  // Written next to the target and renamed, so that a failed run leaves no file that
  // looks complete.
  const std::string target = argv[3];
  const std::string partial = target + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(out.data(), sizeof(float), out.size(), file) == out.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "zu_web_reference: cannot write %s\n", target.c_str());
    return 2;
  }
  return 0;
}
