// The engine as plain C functions, for the browser's scripts (and natively, for their tests).
#pragma once

#include <cstdint>

extern "C" {

// Texts the module answers, made by the call that answers them: the caller reads them
// and frees them.
struct ZuWebText;
const char* zu_web_text_data(const ZuWebText* text);
int32_t zu_web_text_size(const ZuWebText* text);
void zu_web_text_free(ZuWebText* text);

// Memory for what the script hands in (texts, arrays of raw values).
void* zu_web_alloc(int32_t size);
void zu_web_free(void* block);

// ---- The parameters, from their descriptors --------------------------------------
// Indexes 0..count-1 are the global parameters in the machine's table order; indexes out
// of range answer empty texts and zeros. Texts answered as `const char*` are constants,
// except *_display's, which stays valid until the next call.
int32_t zu_web_parameter_count();
const char* zu_web_parameter_name(int32_t param);
// "Oscillator 1", "Oscillator 1 envelope", ..., "Filter", "Filter envelope",
// "Amplitude envelope".
const char* zu_web_parameter_group(int32_t param);
int32_t zu_web_parameter_min(int32_t param);
int32_t zu_web_parameter_max(int32_t param);
int32_t zu_web_parameter_default(int32_t param);
// The unit (the values of enum Unit: 0 none, 1 choice, 2 harmonic, 3 semitones,
// 4 milliseconds, 5 hertz, 6 gain, 7 factor), its symbol ("Hz", "dB", "" for plain
// numbers and choices), and whether the curve is logarithmic.
int32_t zu_web_parameter_unit(int32_t param);
const char* zu_web_parameter_unit_symbol(int32_t param);
int32_t zu_web_parameter_logarithmic(int32_t param);
// A choice's name, or "" for a value without one.
const char* zu_web_parameter_choice(int32_t param, int32_t raw);
// The machine's own display text of a raw value.
const char* zu_web_parameter_display(int32_t param, int32_t raw);
// The physical value of a raw value, and the number people write for it in the unit's
// symbol (decibels for gains, -Infinity for silence).
double zu_web_parameter_physical(int32_t param, int32_t raw);
double zu_web_parameter_notation(int32_t param, int32_t raw);
// The raw value whose written number lies nearest `written` (by ratio on logarithmic
// curves); beyond the range, its ends.
int32_t zu_web_parameter_raw_of_notation(int32_t param, double written);
// The shortest text that reads back as exactly `raw` ("1200 Hz", "-6.02 dB", "Bandpass").
ZuWebText* zu_web_parameter_written(int32_t param, int32_t raw);
// The range as people write it: "30 Hz..17000 Hz (raw 0..32767)".
ZuWebText* zu_web_parameter_range(int32_t param);
// Reads a value written raw or in units, as songs and `tesslo --set` take it. Answers
// null and sets *raw, or answers what is wrong with the text.
ZuWebText* zu_web_parameter_read(int32_t param, const char* text, int32_t size, int32_t* raw);

// ---- Patches: the bank's JSON form, as tesslo reads it -----------------------------
// Reads a patch into values (count entries; parameters the patch leaves out get their
// defaults). Answers a JSON object: {"name", "category", "description"} when it reads,
// or {"error": "source:line:column: message"}.
ZuWebText* zu_web_patch_read(const char* text, int32_t size, int32_t* values);
// Writes values (count entries) as a patch file with these texts (UTF-8, NUL-ended).
ZuWebText* zu_web_patch_write(const int32_t* values, const char* name, const char* category,
                              const char* description);

// ---- Wave tables, as the machine builds them -------------------------------------
struct ZuWebPreview;
ZuWebPreview* zu_web_preview_create();
void zu_web_preview_destroy(ZuWebPreview* preview);
// Builds oscillator slot 1 or 2's table from every global's raw value (count entries)
// and answers level `level` 0..7 of it: 256 >> level signed 16-bit samples of one cycle,
// level 0 with every harmonic up to the 128th. Null for a slot or level out of range.
const int16_t* zu_web_preview_build(ZuWebPreview* preview, int32_t slot, const int32_t* values,
                                    int32_t level);

// ---- The live instrument: MIDI in, one tick of 128 samples per render ---------------
struct ZuWebSession;
// A session at the sample rate, or null when it cannot be made.
ZuWebSession* zu_web_create(int32_t sample_rate);
void zu_web_destroy(ZuWebSession* session);
// A global parameter's raw value from the next tick on, clamped to its range, and the
// value in force (which mapped controllers move too).
void zu_web_set_parameter(ZuWebSession* session, int32_t param, int32_t raw);
int32_t zu_web_session_parameter(const ZuWebSession* session, int32_t param);
// One MIDI channel message (note on and off, controllers, pitch bend), as the LV2
// instrument takes it; anything else is ignored.
void zu_web_midi(ZuWebSession* session, int32_t status, int32_t data1, int32_t data2);
// Brings the values set so far in force before any note, as the LV2 instrument's
// activation does: not for a session that plays, since it costs up to 136 table builds.
void zu_web_settle(ZuWebSession* session);
// The DC high-pass at the output (on at creation), and the semitones of a full bend (2).
void zu_web_set_dc_filter(ZuWebSession* session, int32_t on);
void zu_web_set_bend_range(ZuWebSession* session, double semitones);
// The samples of each render: tick_samples floats at an address that stays the same for
// the session's life.
int32_t zu_web_tick_samples();
const float* zu_web_tick_buffer(const ZuWebSession* session);
// Renders the next tick into the buffer, every event since the last one at its start.
void zu_web_render_tick(ZuWebSession* session);

// ---- Text songs, as tesslo plays them --------------------------------------------
struct ZuWebSong;
// Reads a song and opens its player at `sample_rate` (0: the song's own `rate`), with
// `patch` (count raw values, or null) over its `set` lines as tesslo's --patch is.
// Answers null and sets *problem to every problem found, one per line.
ZuWebSong* zu_web_song_open(const char* text, int32_t size, int32_t sample_rate,
                            const int32_t* patch, ZuWebText** problem);
void zu_web_song_destroy(ZuWebSong* song);
int32_t zu_web_song_sample_rate(const ZuWebSong* song);
// The song's length without its release tail, in samples.
double zu_web_song_samples(const ZuWebSong* song);
// What the reader changed to play the song, one line each.
ZuWebText* zu_web_song_warnings(const ZuWebSong* song);
// The next `count` samples (0..song_buffer_samples) into the song's buffer; answers how
// many belong to the song and its tail, the rest being zeros; 0 once it is over.
int32_t zu_web_song_buffer_samples();
const float* zu_web_song_buffer(const ZuWebSong* song);
int32_t zu_web_song_read(ZuWebSong* song, int32_t count);
}
