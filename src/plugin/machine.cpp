// The machine's operations: creation and teardown, the render pass, tick, stop, commands.
#include "plugin/machine.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include "params/block_reader.h"
#include "params/parameter_decoding.h"
#include "params/value_display.h"
#include "plugin/parameter_table.h"
#include "plugin/platform.h"

namespace {

// Envelope tails at very low sample rates, and sums of voices that nearly cancel, can
// land below the smallest normal float: far below hearing, and slow for whatever
// processes the buffer next. They leave as zeros.
void flush_subnormals(float* samples, int32_t count) {
  // Every sample is stored, flushed or not, so that the loop runs in vectors.
  for (int32_t k = 0; k < count; ++k) {
    samples[k] = std::fabs(samples[k]) < FLT_MIN ? 0.0f : samples[k];
  }
}

}  // namespace

Machine::Machine(TableBlockSource* table_blocks)
    : table_store_(table_blocks), rebuild_(table_builder_, table_store_) {
  for (auto& voice : voices_) voice = std::make_unique<Voice>(settings_);
}

Machine::~Machine() { release_parts(); }

void Machine::release_parts() {
  for (auto& voice : voices_) voice.reset();
  table_store_.release_all();
}

MachineBase* Machine::destroy(int32_t flags) {
  MachineBase* const self = this;
  if (flags & 1) {
    delete this;
  } else {
    release_parts();
  }
  return self;
}

void Machine::update_timing() {
  if (timing == nullptr) return;
  // A rate of 0 or less would divide by zero; keep the last valid one (44100 at first).
  if (timing->sample_rate > 0) sample_rate_ = timing->sample_rate;
  // Trigger delays multiply this by up to 127 in 32-bit arithmetic; no valid tick is
  // anywhere near that long.
  samples_per_tick_ = std::clamp(timing->samples_per_tick, 0, INT32_MAX / 256);
}

void Machine::initialise(int32_t) {
  update_timing();
  const double phase_scale = 4294967296.0 / sample_rate_;
  settings_.osc1_settings.phase_scale = phase_scale;
  settings_.osc2_settings.phase_scale = phase_scale;
  smooth_settings();
  const RebuildQueue& queue = rebuild_.queue();
  while (!queue.empty()) {
    const int32_t waiting = queue.size();
    rebuild_.rebuild_next();
    // A build that cannot get its block stays queued; leave it to render, do not spin.
    if (queue.size() == waiting) break;
  }
}

void Machine::smooth_settings() {
  if (settings_.osc1_settings.smooth()) rebuild_.append(settings_.osc1_settings);
  if (settings_.osc2_settings.smooth()) rebuild_.append(settings_.osc2_settings);
  settings_.filter_settings.smooth();
}

void Machine::tick() {
  update_timing();
  decode_global_block(settings_, global_block, sample_rate_);
  lanes_.settings_changed();

  constexpr int32_t kNoteAt = param_offset(kNote);
  constexpr int32_t kVelocityAt = param_offset(kVelocity);
  constexpr int32_t kDelayAt = param_offset(kDelay);
  for (int32_t i = 0; i < track_count_; ++i) {
    const uint8_t* row = track_rows + kTrackParamsSize * static_cast<size_t>(i);
    // No note: the row's velocity and delay mean nothing.
    if (row[kNoteAt] == parameter(kNote).no_value) continue;
    voices_[static_cast<size_t>(i)]->schedule_trigger(row[kNoteAt], row[kVelocityAt], row[kDelayAt],
                                                      samples_per_tick_, sample_rate_);
  }
}

bool Machine::render(float* out, int32_t count, int32_t) {
  smooth_settings();
  rebuild_.rebuild_next();
  const size_t active = static_cast<size_t>(track_count_);
  // An asleep voice cannot sound before the next call, which updates it first: it keeps
  // its frequencies until then, and an idle machine touches none of its voices.
  const Voice::PitchRatios& ratios = pitch_ratios();
  for (size_t i = 0; i < active; ++i) {
    if (!voices_[i]->asleep()) voices_[i]->update_frequencies(ratios);
  }
  // The host never passes a negative count; treat one as nothing to render.
  if (count <= 0) return false;

  const std::span<const std::unique_ptr<Voice>> voices(voices_.data(), active);
  // Asleep voices stay asleep through the call, since only tick and stop schedule
  // triggers: with every one of them asleep the call is silence.
  if (std::all_of(voices.begin(), voices.end(), [](const auto& v) { return v->asleep(); })) {
    std::fill(out, out + count, 0.0f);
    return false;
  }
  bool sounded = false;
  for (int32_t p = 0; p < count;) {
    const int32_t m = std::min(count - p, kChunkSize);
    float* const chunk = out + p;
    const bool written =
        voices_in_lanes_ ? lanes_.render_chunk(voices, chunk, m) : render_voices_alone(chunk, m);
    if (written) {
      flush_subnormals(chunk, m);
    } else {
      std::fill(chunk, chunk + m, 0.0f);
    }
    sounded = sounded || written;
    p += m;
  }
  if (voices_in_lanes_) lanes_.hand_back_filters();
  return sounded;
}

const Voice::PitchRatios& Machine::pitch_ratios() {
  const std::array<double, 4> pitches = {
      settings_.osc1_settings.pitch.current, settings_.osc1_settings.double_pitch.current,
      settings_.osc2_settings.pitch.current, settings_.osc2_settings.double_pitch.current};
  // Compared bit for bit, so that even a zero of the other sign is worked out afresh.
  if (!ratios_known_ || std::memcmp(pitches.data(), ratio_pitches_.data(), sizeof pitches) != 0) {
    ratios_ = Voice::pitch_ratios(settings_);
    ratio_pitches_ = pitches;
    ratios_known_ = true;
  }
  return ratios_;
}

bool Machine::render_voices_alone(float* chunk, int32_t count) {
  bool written = false;
  for (int32_t i = 0; i < track_count_; ++i) {
    Voice& voice = *voices_[static_cast<size_t>(i)];
    if (!written) {
      written = voice.render_chunk(chunk, count);
    } else if (voice.render_chunk(scratch_, count)) {
      for (int32_t k = 0; k < count; ++k) chunk[k] += scratch_[k];
    }
  }
  return written;
}

// The voice's own note end, and the velocity's no-value in the table, are the host's.
static_assert(Voice::kNoteOff == kNoteEnd);
static_assert(parameter(kVelocity).no_value == kKeepVelocity);

void Machine::stop() {
  update_timing();
  for (int32_t i = 0; i < track_count_; ++i) {
    voices_[static_cast<size_t>(i)]->schedule_trigger(Voice::kNoteOff, kNoByte, 0,
                                                      samples_per_tick_, sample_rate_);
  }
}

void Machine::run_command(int32_t index) {
  if (index == 0) show_message("About zu tesslo", "zu tesslo beta 2\n\n");
}

void Machine::set_track_count(int32_t count) {
  // The machine has 16 voices and announces 16 tracks at most.
  track_count_ = std::clamp(count, 0, kMaxTracks);
}

const char* Machine::describe_value(uint32_t index, int32_t value) {
  return describe_parameter_value(index, value);
}
