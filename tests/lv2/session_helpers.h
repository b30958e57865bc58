// Test helpers: the machine driven directly one 128-sample tick per render, and a live session fed by a script.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "lv2/live_session.h"
#include "plugin/machine.h"
#include "plugin/parameter_table.h"

using RawValues = std::array<int32_t, kGlobalParamCount>;

inline RawValues default_raw_values() {
  RawValues raw{};
  for (int32_t i = 0; i < kGlobalParamCount; ++i) raw[static_cast<size_t>(i)] = kParameters[i].default_value;
  return raw;
}

// A track row written on a given tick.
struct RowAt {
  int64_t tick;
  int32_t track;
  uint8_t note, velocity, delay;
};

// What the tracker host would render with a tick of 128 samples: every value on the
// first tick, the rows on theirs, one render per tick, scaled to full scale 1.0.
inline std::vector<float> render_ticks(int32_t rate, const RawValues& raw, std::vector<RowAt> rows,
                                       int64_t ticks) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RowAt& a, const RowAt& b) { return a.tick < b.tick; });
  TimingInfo timing{0, 0, rate, LiveSession::kTickSamples};
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(),
                                                       [](Machine* m) { m->destroy(1); });
  machine->timing = &timing;
  machine->set_track_count(kMaxTracks);
  machine->initialise(0);
  std::vector<float> out(static_cast<size_t>(ticks * LiveSession::kTickSamples));
  size_t next = 0;
  for (int64_t tick = 0; tick < ticks; ++tick) {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) {
      const int32_t value = tick == 0 ? raw[static_cast<size_t>(i)] : kParameters[i].no_value;
      uint8_t* field = machine->global_values + param_offset(i);
      field[0] = static_cast<uint8_t>(value & 0xff);
      if (param_width(i) == 2) field[1] = static_cast<uint8_t>(value >> 8);
    }
    for (int32_t track = 0; track < kMaxTracks; ++track) {
      uint8_t* row = machine->track_values + 3 * track;
      row[0] = 0;
      row[1] = 255;
      row[2] = 0;
    }
    for (; next < rows.size() && rows[next].tick == tick; ++next) {
      uint8_t* row = machine->track_values + 3 * rows[next].track;
      row[0] = rows[next].note;
      row[1] = rows[next].velocity;
      row[2] = rows[next].delay;
    }
    machine->tick();
    float* block = out.data() + tick * LiveSession::kTickSamples;
    machine->render(block, LiveSession::kTickSamples, 0);
    for (int32_t k = 0; k < LiveSession::kTickSamples; ++k) block[k] = block[k] / 32768.0f;
  }
  return out;
}

// One step of a script: a MIDI message, or a raw parameter value when param >= 0.
struct ScriptEvent {
  uint32_t at;  // the input sample
  std::array<uint8_t, 3> midi{};
  int32_t param = -1;
  int32_t raw = 0;
};

inline ScriptEvent note_on(uint32_t at, uint8_t key, uint8_t velocity = 100, uint8_t channel = 0) {
  return {at, {static_cast<uint8_t>(0x90 | channel), key, velocity}};
}
inline ScriptEvent note_off(uint32_t at, uint8_t key, uint8_t channel = 0) {
  return {at, {static_cast<uint8_t>(0x80 | channel), key, 0}};
}
inline ScriptEvent control(uint32_t at, uint8_t number, uint8_t value, uint8_t channel = 0) {
  return {at, {static_cast<uint8_t>(0xb0 | channel), number, value}};
}
inline ScriptEvent set_raw(uint32_t at, int32_t param, int32_t raw) { return {at, {}, param, raw}; }

// Feeds the script (in time order) to the session in host blocks of `block` samples,
// writing `samples` samples to out.
inline void play_into(LiveSession& session, const std::vector<ScriptEvent>& script, float* out,
                      uint32_t samples, uint32_t block) {
  size_t next = 0;
  for (uint32_t start = 0; start < samples; start += block) {
    const uint32_t end = std::min(samples, start + block);
    uint32_t done = start;
    for (; next < script.size() && script[next].at < end; ++next) {
      const ScriptEvent& e = script[next];
      const uint32_t at = std::max(e.at, done);
      session.advance(out + done, at - done);
      done = at;
      if (e.param >= 0) {
        session.set_parameter(e.param, e.raw);
      } else {
        session.midi(e.midi.data(), 3);
      }
    }
    session.advance(out + done, end - done);
  }
}

inline std::vector<float> play(LiveSession& session, const std::vector<ScriptEvent>& script,
                               uint32_t samples, uint32_t block) {
  std::vector<float> out(samples);
  play_into(session, script, out.data(), samples, block);
  return out;
}

inline std::vector<float> play_new(int32_t rate, const std::vector<ScriptEvent>& script,
                                   uint32_t samples, uint32_t block = 64) {
  LiveSession session(rate);
  return play(session, script, samples, block);
}

inline bool all_zero(const std::vector<float>& v, size_t from, size_t to) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(std::min(to, v.size())),
                     [](float x) { return x == 0.0f; });
}
