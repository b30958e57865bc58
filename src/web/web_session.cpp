// Key events and raw values onto the machine's blocks, one 128-sample tick per render.
#include "web/web_session.h"

#include <algorithm>

#include "host/midi_notes.h"
#include "voice/phase_scale.h"

namespace {

// Collects key events and raw values between renders and hands them to the machine once per tick.
// The setters touch only the session's own state: a changed parameter is stored and marked, a key
// event becomes the one pending row of its track. render_tick() then writes globals and rows into
// the machine's blocks, runs the machine's tick on them and renders, so the writes must come
// before the tick. All events since the last render therefore start together.
constexpr uint8_t kNoteEnd = 255;
constexpr uint8_t kKeepVelocity = 255;
constexpr int32_t kKeys = 128;

// Two-byte fields are stored low byte first: 300 is 0x012C and becomes 0x2C, 0x01.
void write_raw(uint8_t* block, int32_t param, int32_t value) {
  uint8_t* field = block + param_offset(param);
  field[0] = static_cast<uint8_t>(value & 0xff);
  if (param_width(param) == 2) field[1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

}  // namespace

// The phase scale is 2^32 divided by the rate, about 97391.5 at 44100 Hz. A rate below 1 counts as
// 1, which keeps the division defined.
WebSession::WebSession(int32_t sample_rate)
    : phase_scale_(4294967296.0 / std::max(sample_rate, 1)),
      machine_(new Machine(&table_blocks_)),
      allocator_(kTracks) {
  timing_.sample_rate = std::max(sample_rate, 1);
  timing_.samples_per_tick = kTickSamples;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    raw_[static_cast<size_t>(i)] = kParameters[i].default_value;
  }
  machine_->timing = &timing_;
  machine_->set_track_count(kTracks);
  machine_->initialise(0);
}

WebSession::~WebSession() = default;

void WebSession::set_parameter(int32_t param, int32_t raw) {
  if (param < 0 || param >= kGlobalParamCount) return;
  const ParameterInfo& info = kParameters[param];
  const int32_t value = std::clamp(raw, info.min_value, info.max_value);
  int32_t& held = raw_[static_cast<size_t>(param)];
  if (held == value) return;
  held = value;
  changed_.set(static_cast<size_t>(param));
}

int32_t WebSession::parameter(int32_t param) const {
  if (param < 0 || param >= kGlobalParamCount) return 0;
  return raw_[static_cast<size_t>(param)];
}

void WebSession::note_on(int32_t key, int32_t velocity) {
  if (key < 0 || key >= kKeys || velocity < 0 || velocity >= kKeys) return;
  // In MIDI a note on with velocity 0 is a release.
  if (velocity == 0) {
    note_off(key);
    return;
  }
  const int32_t track = allocator_.note_on(static_cast<uint32_t>(key)).track;
  if (track < 0) return;
  // A newer note takes the place of whatever the track still had waiting.
  pending_[static_cast<size_t>(track)] = PendingRow{
      note_byte_of_key(playable_key(key)), velocity_of(static_cast<uint8_t>(velocity)), false};
}

void WebSession::note_off(int32_t key) {
  if (key < 0 || key >= kKeys) return;
  const int32_t track = allocator_.note_off(static_cast<uint32_t>(key));
  if (track < 0) return;
  PendingRow& row = pending_[static_cast<size_t>(track)];
  // The key went down and up within one tick. Writing the end now would erase the note before the
  // machine saw it, so the row keeps the note and remembers its end.
  if (row.note != 0 && row.note != kNoteEnd) {
    row.ends_after = true;
  } else {
    row = PendingRow{kNoteEnd, kKeepVelocity, false};
  }
}

void WebSession::write_globals() {
  uint8_t* const block = machine_->global_values;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    // The first tick carries every value; later ones carry only changes, and the rest get the
    // parameter's "no value" mark.
    const bool carries = first_tick_ || changed_.test(static_cast<size_t>(i));
    write_raw(block, i, carries ? raw_[static_cast<size_t>(i)] : kParameters[i].no_value);
  }
  changed_.reset();
  first_tick_ = false;
}

void WebSession::write_rows() {
  for (int32_t track = 0; track < kTracks; ++track) {
    uint8_t* const row = machine_->track_values + kTrackParamsSize * static_cast<size_t>(track);
    PendingRow& pending = pending_[static_cast<size_t>(track)];
    // Note 0 is no note: the machine skips the row.
    row[0] = pending.note;
    row[1] = pending.note == 0 ? kKeepVelocity : pending.velocity;
    row[2] = 0;
    // A key pressed and released before one tick gives its note in that tick, the note end in the
    // next and an empty row after that.
    pending = pending.ends_after ? PendingRow{kNoteEnd, kKeepVelocity, false} : PendingRow{};
  }
}

bool WebSession::render_tick() {
  write_globals();
  write_rows();
  machine_->tick();
  // Another session in the same process may run at another rate: the oscillators must
  // see this one's while it renders.
  if (phase_scale != phase_scale_) phase_scale = phase_scale_;
  const bool sounded = machine_->render(out_.data(), kTickSamples, 0);
  // Brings 16-bit scale to full scale 1.0: 16384 becomes 0.5.
  for (float& sample : out_) sample = sample / 32768.0f;
  return sounded;
}
