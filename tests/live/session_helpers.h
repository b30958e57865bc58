// Test helpers: the machine driven directly one 128-sample tick per render, and a live session fed
// by a script.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "live/live_session.h"
#include "playback/settling.h"
#include "plugin/machine.h"
#include "plugin/parameter_table.h"

using RawValues = std::array<int32_t, kGlobalParamCount>;

inline RawValues default_raw_values() {
  RawValues raw{};
  for (int32_t i = 0; i < kGlobalParamCount; ++i)
    raw[static_cast<size_t>(i)] = kParameters[i].default_value;
  return raw;
}

// A track row written on a given tick.
struct RowAt {
  int64_t tick;
  int32_t track;
  uint8_t note, velocity, delay;
};

// A global parameter's raw value written on a given tick.
struct ValueAt {
  int64_t tick;
  int32_t param;
  int32_t raw;
};

// What the tracker host would render with a tick of 128 samples: every value on the
// first tick, the rows and values on theirs, one render per tick, scaled to full scale
// 1.0. Settled, the first tick's values go out on a tick of their own without notes,
// followed by kSettlingRenderCalls renders that are not part of the output, as the
// tracker has them in force when play starts.
inline std::vector<float> render_ticks(int32_t rate, const RawValues& raw, std::vector<RowAt> rows,
                                       int64_t ticks, std::vector<ValueAt> values = {},
                                       bool settled = false) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RowAt& a, const RowAt& b) { return a.tick < b.tick; });
  std::stable_sort(values.begin(), values.end(),
                   [](const ValueAt& a, const ValueAt& b) { return a.tick < b.tick; });
  TimingInfo timing{0, 0, rate, LiveSession::kTickSamples};
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(),
                                                       [](Machine* m) { m->destroy(1); });
  machine->timing = &timing;
  machine->set_track_count(kMaxTracks);
  machine->initialise(0);
  auto write = [&](int32_t param, int32_t value) {
    write_field(parameter(param), machine->global_values + param_offset(param), value);
  };
  auto clear_rows = [&] {
    for (int32_t track = 0; track < kMaxTracks; ++track) {
      uint8_t* row = machine->track_values + 3 * track;
      row[0] = 0;
      row[1] = kKeepVelocity;
      row[2] = 0;
    }
  };
  std::vector<float> out(static_cast<size_t>(ticks * LiveSession::kTickSamples));
  if (settled) {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) write(i, raw[static_cast<size_t>(i)]);
    clear_rows();
    machine->tick();
    for (int32_t call = 0; call < kSettlingRenderCalls; ++call) {
      machine->render(out.data(), LiveSession::kTickSamples, 0);
    }
  }
  size_t next = 0;
  size_t next_value = 0;
  for (int64_t tick = 0; tick < ticks; ++tick) {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) {
      write(i, tick == 0 && !settled ? raw[static_cast<size_t>(i)] : kParameters[i].no_value);
    }
    for (; next_value < values.size() && values[next_value].tick == tick; ++next_value) {
      write(values[next_value].param, values[next_value].raw);
    }
    clear_rows();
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
// A 14-bit pitch bend, 8192 the centre.
inline ScriptEvent pitch_bend(uint32_t at, int32_t value, uint8_t channel = 0) {
  return {at,
          {static_cast<uint8_t>(0xe0 | channel), static_cast<uint8_t>(value & 0x7f),
           static_cast<uint8_t>(value >> 7)}};
}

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

// A new session with its high-pass off, so that its output is the machine's own.
inline std::vector<float> play_new(int32_t rate, const std::vector<ScriptEvent>& script,
                                   uint32_t samples, uint32_t block = 64) {
  LiveSession session(rate);
  session.set_dc_filter(false);
  return play(session, script, samples, block);
}

inline bool all_zero(const std::vector<float>& v, size_t from, size_t to) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(std::min(to, v.size())),
                     [](float x) { return x == 0.0f; });
}
