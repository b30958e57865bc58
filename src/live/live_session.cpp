// Live MIDI onto the machine's tracks and parameter blocks, one 128-sample tick at a time.
#include "live/live_session.h"

#include <algorithm>
#include <cmath>

#include "params/param_index.h"
#include "params/parameters.h"
#include "playback/settling.h"
#include "plugin/parameter_table.h"

namespace {

constexpr float kFullScaleStep = 1.0f / 32768.0f;  // the machine's units are 16-bit steps

constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kAllNotesOff = 123;

uint32_t key_of(uint8_t channel, uint8_t number) { return uint32_t{channel} * 128 + number; }

CcMap default_controllers() {
  return default_cc_map([](std::string_view name) -> std::optional<ControlledParameter> {
    const Parameter* p = find_parameter(name);
    if (p == nullptr || p->block != ParamBlock::kGlobal) return std::nullopt;
    return ControlledParameter{parameter_index(*p), p->min_value, p->max_value};
  });
}

void write_raw(uint8_t* block, int32_t param, int32_t value) {
  write_field(parameter(param), block + param_offset(param), value);
}

// A pitch parameter's scale from the engine's own curve in semitones: the values the
// machine's display texts round to four decimals.
std::shared_ptr<const PitchScale> pitch_scale(int32_t param) {
  const Parameter& p = parameter(param);
  return PitchScale::from_curve({p.min_value, p.max_value},
                                [&](int32_t raw) { return to_physical(p, raw); });
}

}  // namespace

LiveSession::LiveSession(int32_t sample_rate)
    : sample_rate_(std::max(sample_rate, 1)),
      allocator_(kTracks),
      cc_map_(default_controllers()),
      dc_blocker_(sample_rate_),
      gain_(sample_rate_) {
  timing_.sample_rate = sample_rate_;
  timing_.samples_per_tick = kTickSamples;  // so that a delay byte counts whole samples
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    raw_[static_cast<size_t>(i)] = kParameters[static_cast<size_t>(i)].default_value;
  }
  restart();
  osc1_pitch_scale_ = pitch_scale(kOsc1Pitch);
  osc2_pitch_scale_ = pitch_scale(kOsc2Pitch);
}

LiveSession::~LiveSession() = default;

void LiveSession::restart() {
  // A machine that cannot be made leaves the old one playing. The new one takes its
  // first tables in initialise, after the old one has given its blocks back.
  machine_.reset(new Machine(&table_blocks_));
  machine_->timing = &timing_;
  machine_->set_track_count(kTracks);
  machine_->initialise(0);
  allocator_.reset();
  changed_.reset();
  first_tick_ = true;
  block_says_nothing_ = false;
  pending_ = {};
  pedal_down_.reset();
  sustained_.reset();
  cutting_ = false;
  phase_ = 0;
  rendered_.fill(0.0f);
  bend_ = kBendCentre;
  volume_ = kFullController;
  expression_ = kFullController;
  gain_changed_ = false;
  gain_.jump_to(1.0f);
  dc_blocker_.reset();
}

void LiveSession::settle() {
  write_parameters(true);
  for (int32_t track = 0; track < kTracks; ++track) {
    uint8_t* const row = machine_->track_values + kTrackParamsSize * static_cast<size_t>(track);
    row[0] = 0;  // no note
    row[1] = kKeepVelocity;
    row[2] = 0;
  }
  machine_->tick();
  for (int32_t call = 0; call < kSettlingRenderCalls; ++call) {
    machine_->render(rendered_.data(), kTickSamples, 0);
  }
  rendered_.fill(0.0f);
}

void LiveSession::set_dc_filter(bool on) {
  if (on && !dc_filter_) dc_blocker_.reset();  // it starts from silence, not from old state
  dc_filter_ = on;
}

void LiveSession::set_bend_range(double semitones) {
  const double range =
      std::isnan(semitones) ? kDefaultBendRange : std::clamp(semitones, 0.0, kMaxBendRange);
  if (range == bend_range_) return;
  bend_range_ = range;
  bend_pitches();
}

void LiveSession::bend_pitches() {
  changed_.set(kOsc1Pitch);
  changed_.set(kOsc2Pitch);
}

void LiveSession::set_parameter(int32_t param, int32_t raw) {
  if (param < 0 || param >= kGlobalParamCount) return;
  const ParameterInfo& info = kParameters[static_cast<size_t>(param)];
  const int32_t value = std::clamp(raw, info.min_value, info.max_value);
  int32_t& held = raw_[static_cast<size_t>(param)];
  if (held == value) return;
  held = value;
  changed_.set(static_cast<size_t>(param));
}

void LiveSession::write_parameters(bool every_value) {
  // A block that holds nothing but no-values from the previous tick already says
  // nothing new.
  const bool says_nothing = !every_value && changed_.none() && !cutting_;
  if (says_nothing && block_says_nothing_) return;
  block_says_nothing_ = says_nothing;
  uint8_t* const block = machine_->global_values;
  const double bend = bend_fraction(bend_) * bend_range_;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    const bool carries = every_value || changed_.test(static_cast<size_t>(i));
    int32_t value =
        carries ? raw_[static_cast<size_t>(i)] : kParameters[static_cast<size_t>(i)].no_value;
    if (carries && (i == kOsc1Pitch || i == kOsc2Pitch)) {
      const auto& scale = i == kOsc1Pitch ? osc1_pitch_scale_ : osc2_pitch_scale_;
      if (scale != nullptr) value = scale->bend(value, bend).raw;
    }
    if (i == kRelease && cutting_) value = 0;
    write_raw(block, i, value);
  }
  changed_.reset();
  first_tick_ = false;
}

void LiveSession::midi(const uint8_t* message, uint32_t size) {
  // Plug-ins receive whole messages, never running status.
  if (message == nullptr || size < 3) return;
  const uint8_t status = message[0];
  const uint8_t data1 = message[1];
  const uint8_t data2 = message[2];
  if (status < 0x80 || status >= 0xf0 || data1 >= 0x80 || data2 >= 0x80) return;
  const auto channel = static_cast<uint8_t>(status & 0x0f);
  switch (status & 0xf0) {
    case 0x90:
      if (data2 == 0) {
        note_off(key_of(channel, data1));  // a note-on without velocity is a note-off
      } else {
        note_on(key_of(channel, data1), note_byte_of_key(playable_key(data1)), velocity_of(data2));
      }
      break;
    case 0x80: note_off(key_of(channel, data1)); break;
    case 0xb0: controller(channel, data1, data2); break;
    case 0xe0:
      if (bend_value(data1, data2) != bend_) {
        bend_ = bend_value(data1, data2);
        bend_pitches();
      }
      break;
    default: break;
  }
}

void LiveSession::note_on(uint32_t key, uint8_t note, uint8_t velocity) {
  sustained_.reset(key);
  if (cutting_) {
    // A new note should sound and end as set: the release goes back from this tick on.
    cutting_ = false;
    changed_.set(kRelease);
  }
  const int32_t track = allocator_.note_on(key).track;
  if (track >= 0) place(track, note, velocity);
}

void LiveSession::note_off(uint32_t key) {
  const auto channel = key / 128;
  if (pedal_down_.test(channel) && allocator_.track_of(key) >= 0) {
    sustained_.set(key);  // ends when the pedal comes up
    return;
  }
  end_note(key);
}

void LiveSession::end_note(uint32_t key) {
  sustained_.reset(key);
  const int32_t track = allocator_.note_off(key);
  if (track >= 0) place(track, kNoteEnd, kKeepVelocity);
}

void LiveSession::controller(uint8_t channel, uint8_t number, uint8_t value) {
  switch (number) {
    case kSustainPedal:
      if (value >= 64) {
        pedal_down_.set(channel);
        break;
      }
      pedal_down_.reset(channel);
      for (uint8_t n = 0; n < 128; ++n) {
        if (sustained_.test(key_of(channel, n))) end_note(key_of(channel, n));
      }
      break;
    case kVolumeController:
    case kExpressionController:
      (number == kVolumeController ? volume_ : expression_) = value;
      gain_changed_ = true;
      break;
    case kResetControllers:
      // What a reset leaves alone (volume, the pedal) stays as it is.
      expression_ = kFullController;
      gain_changed_ = true;
      if (bend_ != kBendCentre) {
        bend_ = kBendCentre;
        bend_pitches();
      }
      break;
    case kAllNotesOff:
      // The channel's notes end now, those the pedal holds included.
      for (uint8_t n = 0; n < 128; ++n) end_note(key_of(channel, n));
      break;
    case kAllSoundOff:
      // Sound is not kept by channel once released, so this silences the whole machine,
      // whose only way to stop a voice is its release: the shortest one, 0.1 ms.
      for (int32_t track = 0; track < kTracks; ++track) place(track, kNoteEnd, kKeepVelocity);
      allocator_.reset();
      sustained_.reset();
      cutting_ = true;
      changed_.set(kRelease);
      break;
    default:
      if (const auto& mapping = cc_map_[number])
        set_parameter(mapping->param, mapping->value(value));
      break;
  }
}

void LiveSession::place(int32_t track, uint8_t note, uint8_t velocity) {
  PendingRows& rows = pending_[static_cast<size_t>(track)];
  const auto delay = static_cast<uint8_t>(phase_);
  if (rows.count > 0) {
    Cell& last = rows.cells[static_cast<size_t>(rows.count - 1)];
    // A later row waits for the track's earlier ones and starts its tick without delay,
    // but a note takes the place of a note end still waiting, as the file import has it.
    // A full queue keeps the latest event, which says how the track is to end up.
    if ((last.note == kNoteEnd && note != kNoteEnd) || rows.count == PendingRows::kDepth) {
      last = Cell{note, velocity, rows.count == 1 ? delay : uint8_t{0}};
      return;
    }
    rows.cells[static_cast<size_t>(rows.count++)] = Cell{note, velocity, 0};
    return;
  }
  rows.cells[0] = Cell{note, velocity, delay};
  rows.count = 1;
}

void LiveSession::finish_tick() {
  write_parameters(first_tick_);

  for (int32_t track = 0; track < kTracks; ++track) {
    uint8_t* const row = machine_->track_values + kTrackParamsSize * static_cast<size_t>(track);
    PendingRows& rows = pending_[static_cast<size_t>(track)];
    Cell cell{0, kKeepVelocity, 0};  // no note: the machine skips the row
    if (rows.count > 0) {
      cell = rows.cells[0];
      std::copy(rows.cells.begin() + 1, rows.cells.begin() + rows.count, rows.cells.begin());
      --rows.count;
    }
    row[0] = cell.note;
    row[1] = cell.velocity;
    row[2] = cell.delay;
  }
  machine_->tick();

  const bool sounded = machine_->render(rendered_.data(), kTickSamples, 0);
  // To full scale; a silent tick is zeros already. Scaling by a power of two, the
  // product is the quotient exactly.
  if (sounded) {
    for (float& sample : rendered_) sample *= kFullScaleStep;
  }
  // The DC goes before the gain, so that a gain change never makes a DC step.
  // A silent tick through a filter at rest stays silent: no need to run it.
  if (dc_filter_ && (sounded || !dc_blocker_.at_rest())) {
    dc_blocker_.process(rendered_.data(), rendered_.size());
  }
  if (gain_changed_) {
    gain_.move_to(controller_gain(volume_, expression_));
    gain_changed_ = false;
  }
  gain_.process(rendered_.data(), rendered_.size());
  if (cutting_ && !sounded) {
    cutting_ = false;
    changed_.set(kRelease);
  }
}

void LiveSession::advance(float* out, uint32_t count) {
  constexpr int32_t kLast = kTickSamples - 1;
  while (count > 0) {
    if (phase_ == kLast) {
      // The tick's last input sample: every event of the tick is known.
      finish_tick();
      if (out != nullptr) *out++ = rendered_[0];
      phase_ = 0;
      --count;
      continue;
    }
    const auto n = std::min<uint32_t>(count, static_cast<uint32_t>(kLast - phase_));
    if (out != nullptr) {
      const auto from = rendered_.begin() + phase_ + 1;
      out = std::copy(from, from + n, out);
    }
    phase_ += static_cast<int32_t>(n);
    count -= n;
  }
}

void LiveSession::render_tick(float* out) {
  finish_tick();
  std::copy(rendered_.begin(), rendered_.end(), out);
}
