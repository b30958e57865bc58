// Plays a scripted performance through the C functions natively, as the page's worklet
// does, and writes the samples as raw 32-bit floats.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_api.h"

namespace {

// Parses the command line into a list of items, then drives one session: filter setting, patch
// items, settling, then for each tick its events, the render and a copy of the tick's buffer.
// Arguments are checked before the session exists, so a bad one costs no rendering. The samples
// stay in memory until the last tick is done. Exit code 1 stands for bad arguments, 2 for a
// session or an output file that could not be made.
constexpr const char* kUsage =
    "usage: zu_web_reference RATE TICKS OUT.f32 [ITEM]...\n"
    "  ITEM: patch@PARAM:RAW   a value in force before the first tick (the session settles)\n"
    "        nodc              the DC high-pass off\n"
    "        set@TICK:PARAM:RAW  midi@TICK:STATUS:DATA1:DATA2\n"
    "        on@TICK:KEY:VELOCITY  off@TICK:KEY   (channel 1)\n"
    "  Events apply before their tick renders; OUT gets TICKS x 128 native-endian floats.\n";

enum class Kind { kPatch, kSet, kMidi };

// For kPatch and kSet, fields holds the parameter, its raw value and an unused 0; for kMidi, the
// status and two data values.
struct Item {
  Kind kind;
  int32_t tick;
  int32_t fields[3];
};

// from_chars stops at the first character that does not fit, so ptr must reach the end: "12"
// passes, "12x" and "+12" fail.
bool parse_int(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc{} && ptr == end;
}

// Splits "name@n:n[:n[:n]]" into its name and numbers.
bool split(std::string_view text, std::string_view& name, std::vector<int32_t>& numbers) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  name = text.substr(0, at);
  numbers.clear();
  for (std::string_view rest = text.substr(at + 1);;) {
    const size_t colon = rest.find(':');
    int32_t value = 0;
    // At the last number colon is npos, and substr then takes all that is left. A fifth number or
    // an empty one, as in "set@1::2", fails.
    if (numbers.size() == 4 || !parse_int(rest.substr(0, colon), value)) return false;
    numbers.push_back(value);
    if (colon == std::string_view::npos) return true;
    rest = rest.substr(colon + 1);
  }
}

bool parse_item(std::string_view text, Item& item) {
  std::string_view name;
  std::vector<int32_t> n;
  if (!split(text, name, n)) return false;
  if (name == "patch" && n.size() == 2) {
    item = {Kind::kPatch, 0, {n[0], n[1], 0}};
  } else if (name == "set" && n.size() == 3) {
    item = {Kind::kSet, n[0], {n[1], n[2], 0}};
  } else if (name == "midi" && n.size() == 4) {
    item = {Kind::kMidi, n[0], {n[1], n[2], n[3]}};
  } else if (name == "on" && n.size() == 3) {
    // on@5:60:100 becomes tick 5 with 0x90, 60, 100: a note-on for channel 1.
    item = {Kind::kMidi, n[0], {0x90, n[1], n[2]}};
  } else if (name == "off" && n.size() == 2) {
    item = {Kind::kMidi, n[0], {0x80, n[1], 0}};
  } else {
    return false;
  }
  // A tick at or past the run's end is accepted, but its event is never sent.
  return item.tick >= 0;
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
  std::vector<Item> items;
  bool dc_filter = true;
  for (int i = 4; i < argc; ++i) {
    Item item{};
    if (std::string_view(argv[i]) == "nodc") {
      dc_filter = false;
    } else if (parse_item(argv[i], item)) {
      items.push_back(item);
    } else {
      std::fprintf(stderr, "zu_web_reference: argument %d is not an item: %s\n%s", i, argv[i],
                   kUsage);
      return 1;
    }
  }

  ZuWebSession* session = zu_web_create(rate);
  if (session == nullptr) {
    std::fputs("zu_web_reference: out of memory\n", stderr);
    return 2;
  }
  zu_web_set_dc_filter(session, dc_filter ? 1 : 0);
  for (const Item& item : items) {
    if (item.kind == Kind::kPatch) zu_web_set_parameter(session, item.fields[0], item.fields[1]);
  }
  zu_web_settle(session);
  const int32_t tick_samples = zu_web_tick_samples();
  std::vector<float> out(static_cast<size_t>(ticks) * static_cast<size_t>(tick_samples));
  for (int32_t tick = 0; tick < ticks; ++tick) {
    // Items of one tick apply in command-line order. Patch items carry tick 0 but match neither
    // kind below, so they are not applied twice.
    for (const Item& item : items) {
      if (item.tick != tick) continue;
      if (item.kind == Kind::kSet) zu_web_set_parameter(session, item.fields[0], item.fields[1]);
      if (item.kind == Kind::kMidi)
        zu_web_midi(session, item.fields[0], item.fields[1], item.fields[2]);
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
  bool written =
      file != nullptr && std::fwrite(out.data(), sizeof(float), out.size(), file) == out.size();
  // Closing flushes what is still buffered, so its failure counts too; fclose stands first so that
  // it runs even after a short write.
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "zu_web_reference: cannot write %s\n", target.c_str());
    return 2;
  }
  return 0;
}
