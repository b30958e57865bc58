// Driving a loaded machine library by the engine's parameter indices.
#include "library_driver.h"

#include <new>
#include <string>

#include "params/parameters.h"

// Resolves each engine parameter name to the library's own descriptor once, so that set and note
// can write straight into the session's value blocks by index. Written values gather there until
// tick hands them over and resets every field to its no-value.
Outcome<std::unique_ptr<LibraryDriver>> LibraryDriver::open(
    std::shared_ptr<const MachineLibrary> library, int32_t sample_rate, int32_t samples_per_tick,
    int32_t tracks) {
  std::unique_ptr<LibraryDriver> driver(new (std::nothrow) LibraryDriver());
  if (!driver) return diagnostic_in(library->path(), "out of memory");
  const ParameterLayout& layout = library->layout();
  for (int32_t i = 0; i < kParamCount; ++i) {
    const char* name = parameter(i).name;
    // Indices below kGlobalParamCount are globals and the rest are track parameters, each kind
    // looked up in its own list.
    const ParameterDescriptor* found =
        i < kGlobalParamCount ? layout.find_global(name) : layout.find_track_param(name);
    if (found == nullptr) {
      return diagnostic_in(library->path(),
                           std::string("the machine has no parameter '") + name + "'");
    }
    // A missing name has already returned, so the entries have no gaps and fields_[i] belongs to
    // engine parameter i.
    driver->fields_.push_back(found);
  }

  // The move empties library, so the lookups and messages that read it come first.
  auto session = MachineSession::open(std::move(library), sample_rate, tracks, samples_per_tick);
  if (!session) return session.error();
  driver->session_ = std::move(session.value());
  driver->samples_per_tick_ = samples_per_tick;
  // Must precede the defaults: it writes no-value to the globals too and would erase them.
  driver->clear_blocks();
  for (const ParameterDescriptor& p : driver->session_->library().layout().globals()) {
    write_field(driver->session_->global_values(), p, p.default_value);
  }
  return driver;
}

void LibraryDriver::set(int32_t index, int32_t value) {
  // The index must be a global's, since the write goes to the global block whichever descriptor it
  // finds.
  write_field(session_->global_values(), *fields_[static_cast<size_t>(index)], value);
}

void LibraryDriver::note(int32_t track, uint8_t note_byte, uint8_t velocity, uint8_t delay) {
  uint8_t* row = session_->track_row(track);
  write_field(row, *fields_[kNote], note_byte);
  write_field(row, *fields_[kVelocity], velocity);
  write_field(row, *fields_[kDelay], delay);
}

void LibraryDriver::tick() {
  session_->tick(samples_per_tick_);
  clear_blocks();
}

void LibraryDriver::clear_blocks() {
  const ParameterLayout& layout = session_->library().layout();
  for (const ParameterDescriptor& p : layout.globals()) {
    write_field(session_->global_values(), p, p.no_value);
  }
  for (int32_t track = 0; track < session_->track_count(); ++track) {
    for (const ParameterDescriptor& p : layout.track_params()) {
      write_field(session_->track_row(track), p, p.no_value);
    }
  }
}
