// Driving one machine instance.
#include "host/machine_session.h"

#include <algorithm>
#include <new>

// Opens one machine instance and drives it until it is destroyed. The track count is checked
// before an instance exists; the instance then goes straight into the session, whose destructor
// cleans up on any later exit. Timing and track count are set before initialise. For playing, the
// caller fills the global and track values, calls tick, then renders. The instance points at the
// session's own timing record, so a new tick length reaches it without another call.
Outcome<std::unique_ptr<MachineSession>> MachineSession::open(
    std::shared_ptr<const MachineLibrary> library, int32_t sample_rate, int32_t track_count,
    int32_t samples_per_tick) {
  const ParameterLayout& layout = library->layout();
  if (track_count < layout.min_tracks() || track_count > layout.max_tracks()) {
    return diagnostic_in(library->path(), "the machine plays " +
                                              std::to_string(layout.min_tracks()) + ".." +
                                              std::to_string(layout.max_tracks()) +
                                              " tracks, not " + std::to_string(track_count));
  }
  std::unique_ptr<MachineSession> session(new (std::nothrow) MachineSession());
  if (!session) return diagnostic_in(library->path(), "out of memory");
  // The library pointer is moved into the session only further down, because the message for a
  // null instance still needs its path.
  session->machine_ = library->create_machine();
  if (session->machine_ == nullptr) {
    return diagnostic_in(library->path(), "CreateMachine answered no instance");
  }
  session->library_ = std::move(library);
  session->track_count_ = track_count;
  session->timing_.sample_rate = sample_rate;
  session->timing_.samples_per_tick = samples_per_tick;
  session->machine_->timing = &session->timing_;
  session->machine_->set_track_count(track_count);
  session->machine_->initialise(0);
  return session;
}

MachineSession::~MachineSession() {
  // Runs before the members are released, so library_ still keeps the machine's code loaded during
  // the call.
  if (machine_ != nullptr) machine_->destroy(1);
}

uint8_t* MachineSession::global_values() { return machine_->global_values; }

uint8_t* MachineSession::track_row(int32_t track) {
  // Rows lie one after another: with rows of 6 bytes, track 2 starts at byte 12. The track number
  // is not checked and must be within 0..track_count() - 1.
  return machine_->track_values + track * library_->layout().track_row_size();
}

void MachineSession::tick(int32_t samples_per_tick) {
  timing_.samples_per_tick = samples_per_tick;
  machine_->tick();
}

bool MachineSession::render(float* out, int32_t count) {
  if (count <= 0) return false;
  const bool sounded = machine_->render(out, count, 0);
  if (!sounded) {
    std::fill(out, out + count, 0.0f);
    return false;
  }
  // Scales in place without clipping: 16384 becomes 0.5, and a machine that exceeds 16 bits gives
  // values beyond 1.
  for (int32_t i = 0; i < count; ++i) out[i] = out[i] / 32768.0f;
  return true;
}

void MachineSession::stop() { machine_->stop(); }

std::string MachineSession::describe_value(int32_t table_index, int32_t value) {
  const char* text = machine_->describe_value(static_cast<uint32_t>(table_index), value);
  // Copies the text, so the answer does not depend on how long the machine keeps its buffer.
  return text != nullptr ? std::string(text) : std::string();
}
