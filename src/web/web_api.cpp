// The C functions over the live session, the song stream, the wave preview and the
// parameter model; nothing thrown leaves them.
#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "host/parameter_value.h"
#include "live/live_session.h"
#include "params/parameter_group.h"
#include "params/parameters.h"
#include "params/value_display.h"
#include "web/linked_machine.h"
#include "web/patch_file.h"
#include "web/song_stream.h"
#include "web/wave_preview.h"

// Wraps the engine's C++ objects in opaque handles and plain functions that a script can call.
// Each handle owns its object and, for sessions and songs, the sample buffer that renders and
// reads fill, so the script fetches the buffer's address once and reads there after every call.
// Null handles and parameter indexes out of range are answered with neutral values before anything
// is looked up. Functions that build texts or read input turn exceptions into null or a problem
// text, since an exception must not cross into a C caller. What a create, open or text call hands
// out stays the caller's until the matching destroy or free.
struct ZuWebText {
  std::string text;
};

struct ZuWebPreview {
  WavePreview preview;
};

struct ZuWebSession {
  explicit ZuWebSession(int32_t sample_rate) : live(sample_rate) {}
  LiveSession live;
  std::array<float, LiveSession::kTickSamples> tick{};
};

struct ZuWebSong {
  static constexpr int32_t kBufferSamples = 4096;
  std::unique_ptr<SongStream> stream;
  std::array<float, kBufferSamples> buffer{};
};

namespace {

// Checked before parameter() is called, so that the lookup only sees indexes of the global table.
bool is_global(int32_t param) { return param >= 0 && param < kGlobalParamCount; }

// A text for the script, or null when even that cannot be had.
ZuWebText* text_of(std::string text) noexcept {
  return new (std::nothrow) ZuWebText{std::move(text)};
}

// A JSON answer. Its texts come from the patch, and so does the reader's quote of a broken
// UTF-8 sequence: such a sequence is replaced, not thrown.
ZuWebText* json_text_of(const nlohmann::json& json) {
  // The arguments ask for one line without indentation and leave non-ASCII characters as UTF-8
  // instead of escaping them.
  return text_of(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A diagnostic with every further problem, one per line.
std::string full_text(const Diagnostic& diagnostic) {
  std::string out = diagnostic.text();
  for (const Diagnostic& also : diagnostic.also) out += "\n" + also.text();
  return out;
}

// The length comes from the parameter count, not from the caller: the pointer must reach that many
// values.
std::span<const int32_t> global_values(const int32_t* values) {
  return {values, static_cast<size_t>(kGlobalParamCount)};
}

// Nothing is copied, so the script's bytes must stay in place while the view is in use. Null or a
// size of zero or less reads as an empty text.
std::string_view view_of(const char* text, int32_t size) {
  return text != nullptr && size > 0 ? std::string_view(text, static_cast<size_t>(size))
                                     : std::string_view();
}

// The descriptor that the host's readers and writers take for a global parameter.
const ParameterDescriptor* host_descriptor(int32_t param) {
  const auto& globals = linked_layout().globals();
  // The cast also turns away negative indexes: -1 becomes the largest size_t and fails the
  // comparison.
  return static_cast<size_t>(param) < globals.size() ? &globals[static_cast<size_t>(param)]
                                                     : nullptr;
}

}  // namespace

extern "C" {

// The characters belong to the handle and go with it when it is freed.
const char* zu_web_text_data(const ZuWebText* text) {
  return text != nullptr ? text->text.c_str() : "";
}
int32_t zu_web_text_size(const ZuWebText* text) {
  // Counts bytes without the closing NUL, not characters: "é" in UTF-8 counts 2.
  return text != nullptr ? static_cast<int32_t>(text->text.size()) : 0;
}
void zu_web_text_free(ZuWebText* text) { delete text; }

void* zu_web_alloc(int32_t size) {
  // Pairs with zu_web_free, not with zu_web_text_free: this memory comes from malloc, the text
  // handles from new.
  return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}
void zu_web_free(void* block) { std::free(block); }

int32_t zu_web_parameter_count() { return kGlobalParamCount; }

const char* zu_web_parameter_name(int32_t param) {
  return is_global(param) ? parameter(param).name : "";
}

const char* zu_web_parameter_group(int32_t param) {
  return is_global(param) ? group_name(parameter_group(param)) : "";
}

int32_t zu_web_parameter_min(int32_t param) {
  return is_global(param) ? parameter(param).min_value : 0;
}
int32_t zu_web_parameter_max(int32_t param) {
  return is_global(param) ? parameter(param).max_value : 0;
}
int32_t zu_web_parameter_default(int32_t param) {
  return is_global(param) ? parameter(param).default_value : 0;
}

int32_t zu_web_parameter_unit(int32_t param) {
  // The enum's number itself crosses to the script, so renumbering Unit changes what scripts
  // receive.
  return is_global(param) ? static_cast<int32_t>(parameter(param).unit) : 0;
}
const char* zu_web_parameter_unit_symbol(int32_t param) {
  return is_global(param) ? unit_symbol(parameter(param).unit) : "";
}
int32_t zu_web_parameter_logarithmic(int32_t param) {
  return is_global(param) && parameter(param).logarithmic ? 1 : 0;
}

const char* zu_web_parameter_choice(int32_t param, int32_t raw) {
  if (!is_global(param)) return "";
  const char* name = choice_name(parameter(param), raw);
  return name != nullptr ? name : "";
}

const char* zu_web_parameter_display(int32_t param, int32_t raw) {
  if (!is_global(param)) return "";
  const char* text = describe_value(parameter(param), raw);
  return text != nullptr ? text : "";
}

double zu_web_parameter_physical(int32_t param, int32_t raw) {
  return is_global(param) ? to_physical(parameter(param), raw) : 0.0;
}

double zu_web_parameter_notation(int32_t param, int32_t raw) {
  if (!is_global(param)) return 0.0;
  const Parameter& p = parameter(param);
  return notation_of(p.unit, to_physical(p, raw));
}

int32_t zu_web_parameter_raw_of_notation(int32_t param, double written) {
  if (!is_global(param)) return 0;
  const Parameter& p = parameter(param);
  // The way back from zu_web_parameter_notation: the written number becomes a physical value
  // first, and the raw value is searched from that.
  return nearest_raw(p, physical_of_notation(p.unit, written));
}

ZuWebText* zu_web_parameter_written(int32_t param, int32_t raw) {
  if (!is_global(param)) return text_of("");
  try {
    const Parameter& p = parameter(param);
    // With a raw range of 0..32767, a raw value of 40000 is written as 32767 is.
    return text_of(written_value(p, std::clamp(raw, p.min_value, p.max_value)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

ZuWebText* zu_web_parameter_range(int32_t param) {
  const ParameterDescriptor* p = host_descriptor(param);
  if (p == nullptr) return text_of("");
  try {
    return text_of(written_range(*p));
  } catch (const std::exception&) {
    return nullptr;
  }
}

ZuWebText* zu_web_parameter_read(int32_t param, const char* text, int32_t size, int32_t* raw) {
  const ParameterDescriptor* p = host_descriptor(param);
  if (p == nullptr) return text_of("no such parameter: " + std::to_string(param));
  try {
    const ValueReading reading = read_parameter_value(*p, view_of(text, size));
    if (!reading.ok()) return text_of(reading.problem);
    // Set only after a successful reading, so a refused text leaves the caller's value as it was.
    if (raw != nullptr) *raw = reading.raw;
    return nullptr;
  } catch (const std::exception&) {
    return text_of("out of memory");
  }
}

ZuWebText* zu_web_patch_read(const char* text, int32_t size, int32_t* values) {
  try {
    // The name "patch" stands as the source in diagnostics, which then begin like "patch:3:5:".
    const auto patch = read_patch_file(view_of(text, size), "patch");
    if (!patch) return json_text_of({{"error", full_text(patch.error())}});
    // The values are copied only once the whole patch has been read, so a broken one leaves the
    // array untouched. With null for values, only the texts are answered.
    if (values != nullptr)
      std::copy(patch.value().values.begin(), patch.value().values.end(), values);
    return json_text_of({{"name", patch.value().name},
                         {"category", patch.value().category},
                         {"description", patch.value().description}});
  } catch (const std::exception&) {
    return nullptr;
  }
}

ZuWebText* zu_web_patch_write(const int32_t* values, const char* name, const char* category,
                              const char* description) {
  if (values == nullptr) return nullptr;
  try {
    PatchFile patch;
    // A std::string must not be made from a null pointer, so a missing text is stored as an empty
    // one.
    patch.name = name != nullptr ? name : "";
    patch.category = category != nullptr ? category : "";
    patch.description = description != nullptr ? description : "";
    std::copy_n(values, kGlobalParamCount, patch.values.begin());
    return text_of(write_patch_file(patch));
  } catch (const std::exception&) {
    return nullptr;
  }
}

ZuWebPreview* zu_web_preview_create() { return new (std::nothrow) ZuWebPreview(); }
void zu_web_preview_destroy(ZuWebPreview* preview) { delete preview; }

const int16_t* zu_web_preview_build(ZuWebPreview* preview, int32_t slot, const int32_t* values,
                                    int32_t level) {
  // Slot and level are checked before the build, so a refused call does not disturb the table of
  // an earlier one.
  if (preview == nullptr || values == nullptr || (slot != 1 && slot != 2) || level < 0 ||
      level >= kTableLevels) {
    return nullptr;
  }
  // Every accepted call builds the table anew, even when only another level of the same shape is
  // wanted. The answer points into the preview's own table, so the next build overwrites it.
  preview->preview.build(slot, global_values(values));
  return preview->preview.table().level(level);
}

ZuWebSession* zu_web_create(int32_t sample_rate) {
  // The WebAssembly build catches too; a failed allocation there answers null as well.
  try {
    // Plain new inside a try, since the nothrow form covers only the handle's own memory: a
    // bad_alloc thrown while LiveSession is constructed would still pass through it.
    return new ZuWebSession(sample_rate);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void zu_web_destroy(ZuWebSession* session) { delete session; }

void zu_web_set_parameter(ZuWebSession* session, int32_t param, int32_t raw) {
  if (session != nullptr) session->live.set_parameter(param, raw);
}

int32_t zu_web_session_parameter(const ZuWebSession* session, int32_t param) {
  return session != nullptr && is_global(param) ? session->live.parameter(param) : 0;
}

void zu_web_midi(ZuWebSession* session, int32_t status, int32_t data1, int32_t data2) {
  if (session == nullptr) return;
  // Bytes beyond 0..255 are not MIDI; the session refuses data bytes of 128 and above.
  if (status < 0 || status > 0xff || data1 < 0 || data1 > 0xff || data2 < 0 || data2 > 0xff) return;
  // The range check above must come before this narrowing: a status of 0x190 would otherwise
  // shrink to 0x90, a note on.
  const uint8_t message[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                              static_cast<uint8_t>(data2)};
  session->live.midi(message, 3);
}

void zu_web_settle(ZuWebSession* session) {
  if (session != nullptr) session->live.settle();
}

void zu_web_set_dc_filter(ZuWebSession* session, int32_t on) {
  if (session != nullptr) session->live.set_dc_filter(on != 0);
}

void zu_web_set_bend_range(ZuWebSession* session, double semitones) {
  if (session != nullptr) session->live.set_bend_range(semitones);
}

int32_t zu_web_tick_samples() { return LiveSession::kTickSamples; }

const float* zu_web_tick_buffer(const ZuWebSession* session) {
  return session != nullptr ? session->tick.data() : nullptr;
}

void zu_web_render_tick(ZuWebSession* session) {
  // Each render overwrites the same buffer, so the script must take the samples out before the
  // next one.
  if (session != nullptr) session->live.render_tick(session->tick.data());
}

ZuWebSong* zu_web_song_open(const char* text, int32_t size, int32_t sample_rate,
                            const int32_t* patch, ZuWebText** problem) {
  // Cleared first, so that after a success the caller does not find a stale pointer there and free
  // it.
  if (problem != nullptr) *problem = nullptr;
  try {
    SongStream::Settings settings;
    settings.sample_rate = sample_rate;
    if (patch != nullptr) {
      // Every global is entered, not just those that differ from a default, so a given patch
      // overrides all of the song's settings for globals.
      for (int32_t i = 0; i < kGlobalParamCount; ++i) settings.patch.push_back({i, patch[i]});
    }
    auto stream = SongStream::open(view_of(text, size), "song", settings);
    if (!stream) {
      if (problem != nullptr) *problem = text_of(full_text(stream.error()));
      return nullptr;
    }
    // Until release() the handle has an owner here, and if making it throws, the opened stream is
    // freed by its own pointer.
    auto song = std::make_unique<ZuWebSong>();
    song->stream = std::move(stream.value());
    return song.release();
  } catch (const std::bad_alloc&) {
    if (problem != nullptr) *problem = text_of("song: out of memory");
    return nullptr;
  }
}

void zu_web_song_destroy(ZuWebSong* song) { delete song; }

int32_t zu_web_song_sample_rate(const ZuWebSong* song) {
  return song != nullptr ? song->stream->sample_rate() : 0;
}

double zu_web_song_samples(const ZuWebSong* song) {
  // A double holds whole numbers exactly up to 2^53, far beyond the length of a song in samples.
  return song != nullptr ? static_cast<double>(song->stream->song_samples()) : 0.0;
}

ZuWebText* zu_web_song_warnings(const ZuWebSong* song) {
  if (song == nullptr) return text_of("");
  try {
    std::string lines;
    // Each warning ends with a newline, the last one too; no warnings give an empty text.
    for (const std::string& warning : song->stream->warnings()) lines += warning + "\n";
    return text_of(std::move(lines));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t zu_web_song_buffer_samples() { return ZuWebSong::kBufferSamples; }

const float* zu_web_song_buffer(const ZuWebSong* song) {
  return song != nullptr ? song->buffer.data() : nullptr;
}

int32_t zu_web_song_read(ZuWebSong* song, int32_t count) {
  if (song == nullptr) return 0;
  // A count of 5000 reads 4096 samples, and a negative one reads none. A count of 0 answers 0 as
  // well, which then does not mean that the song is over.
  const int32_t n = std::clamp(count, 0, ZuWebSong::kBufferSamples);
  return song->stream->read(song->buffer.data(), n);
}
}
