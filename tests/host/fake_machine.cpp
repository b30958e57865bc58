// A fake machine library: the two entry points, a MachineBase subclass that records
// every call, and a description that FAKE_VARIANT makes right or wrong in one way.
#include "host/fake_machine.h"

#include <array>
#include <cstring>
#include <vector>

#include "plugin/machine_base.h"
#include "plugin/machine_info.h"

namespace {

// A machine whose methods append a FakeCall each to one vector, which the exported functions hand
// out and empty. The vector belongs to the library and not to a machine, so the record of a
// destroy call outlives the object. On tick the machine reads the blocks the host has filled and
// updates its held notes and mode, and render and stop act on these. The description is put
// together from constants that kVariant selects, so each variant is a library built on its own.
std::vector<FakeCall> calls;

enum Variant {
  kGood,
  kWrongType,
  kWrongVersion,
  kCountMismatch,
  kBadType,
  kMinAboveMax,
  kDefaultOutOfRange,
  // Index 7 is the variant without CreateMachine, which is otherwise the right one.
  kModelNames = 8,  // parameters named as the parameter model's, one of them with its range
};
// The build sets the number. Value 7 has no enumerator and matches none of the comparisons below,
// so it yields the right description.
constexpr Variant kVariant = static_cast<Variant>(FAKE_VARIANT);

constexpr int32_t kNote = 0, kByte = 2, kWord = 3;

// Named after the model's parameters: Filter1Mode has the model's range, Filter1Cut not.
const ParameterInfo kMode = {
    kByte, kVariant == kModelNames ? "Filter1Mode" : "Mode", "Mode", 0, 2, 255, 2, 1};
// The minimum of 40000 still fits in a word, so the description breaks the order of minimum and
// maximum and nothing else.
const ParameterInfo kLevel = {kVariant == kBadType ? 1 : kWord,
                              "Level",
                              "Level",
                              kVariant == kMinAboveMax ? 40000 : 0,
                              32768,
                              65535,
                              2,
                              1000};
// For the model's names maximum and default drop to 16383 together, which keeps the default within
// its range. The faulty default of 40000 lies above the maximum but is not the no-value, 65535.
const ParameterInfo kCut = {kWord,
                            kVariant == kModelNames ? "Filter1Cut" : "Cut",
                            "Cut",
                            0,
                            kVariant == kModelNames ? 16383 : 32767,
                            65535,
                            2,
                            kVariant == kDefaultOutOfRange ? 40000
                            : kVariant == kModelNames      ? 16383
                                                           : 32767};
const ParameterInfo kNoteParam = {kNote, "Note", "Note", 1, 156, 0, 0, 0};
const ParameterInfo kVelocity = {kByte, "Velocity", "Note velocity", 0, 128, 255, 0, 128};
const ParameterInfo kDelay = {kByte, "Delay", "Trigger delay", 0, 127, 0, 0, 0};

// A null reference closes the table; the mismatched variant counts one global too many.
const ParameterInfo* const kTable[] = {&kMode,     &kLevel, &kCut,  &kNoteParam,
                                       &kVelocity, &kDelay, nullptr};

// In the mismatched variant 4 globals and 3 track parameters ask for seven references, and the
// seventh, index 6, is the closing null.
const MachineInfo kInfo = {
    kVariant == kWrongType ? 2 : 1,
    kVariant == kWrongVersion ? 14 : 15,
    0,
    1,
    kFakeMaxTracks,
    kVariant == kCountMismatch ? 4 : 3,
    3,
    kTable,
    0,
    nullptr,
    "fake machine",
    "fake",
    "tests",
    "About...",
    0,
};

class FakeMachine final : public MachineBase {
 public:
  // Bit 0 of the flags asks the object to free itself. The call is recorded first because record
  // reads timing, which must not be touched after the delete.
  MachineBase* destroy(int32_t flags) override {
    record(FakeCall::Destroy, flags);
    if (flags & 1) delete this;
    return this;
  }
  void initialise(int32_t unused) override { record(FakeCall::Initialise, unused); }
  void set_track_count(int32_t count) override {
    record(FakeCall::SetTrackCount, count);
    track_count_ = count;
  }
  void tick() override {
    // The reference points into the vector and holds until the next call is appended, so the
    // blocks are copied at once.
    FakeCall& call = record(FakeCall::Tick, 0);
    std::memcpy(call.globals, global_block, sizeof call.globals);
    std::memcpy(call.rows, track_rows, sizeof call.rows);
    // 255 is Mode's no-value and leaves the mode as it was.
    if (global_block[0] != 255) mode_ = global_block[0];
    // The count comes from the host as it is, so the second bound protects the fixed arrays. A row
    // takes 3 bytes with the note first: track 2's note is at index 6.
    for (int32_t t = 0; t < track_count_ && t < kFakeMaxTracks; ++t) {
      const uint8_t note = track_rows[t * 3];
      if (note == 255) held_[static_cast<size_t>(t)] = false;
      if (note != 0 && note != 255) held_[static_cast<size_t>(t)] = true;
    }
  }
  bool render(float* out, int32_t count, int32_t) override {
    record(FakeCall::Render, count);
    bool sounding = false;
    for (bool h : held_) sounding = sounding || h;
    // Silence is filled with garbage, so a host that ignores the answer false produces samples a
    // test can spot.
    for (int32_t i = 0; i < count; ++i) out[i] = sounding ? kFakeSoundingValue : kFakeGarbageValue;
    return sounding;
  }
  void stop() override {
    record(FakeCall::Stop, 0);
    if (mode_ != 2) held_.fill(false);
  }
  const char* describe_value(uint32_t index, int32_t value) override {
    record(FakeCall::Describe, value);
    return index == 0 ? (value == 0 ? "zero" : "other") : nullptr;
  }

 private:
  // Fields a call does not fill stay zero. timing_set tells a missing timing from one that holds
  // zeros.
  FakeCall& record(FakeCall::Kind kind, int32_t value) {
    FakeCall call{};
    call.kind = kind;
    call.value = value;
    call.timing_set = timing != nullptr;
    if (timing != nullptr) {
      call.sample_rate = timing->sample_rate;
      call.samples_per_tick = timing->samples_per_tick;
    }
    calls.push_back(call);
    return calls.back();
  }

  int32_t track_count_ = 1;
  uint8_t mode_ = 1;
  std::array<bool, kFakeMaxTracks> held_{};
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const MachineInfo* GetInfo() { return &kInfo; }

#ifndef FAKE_WITHOUT_CREATE  // that variant exports GetInfo alone
__attribute__((visibility("default"))) MachineBase* CreateMachine() { return new FakeMachine(); }
#endif

// The pointer goes stale when a later call makes the vector grow, so callers fetch it again after
// driving the machine.
__attribute__((visibility("default"))) const FakeCall* FakeMachineCalls(size_t* count) {
  *count = calls.size();
  return calls.data();
}

__attribute__((visibility("default"))) void FakeMachineReset() { calls.clear(); }
}
