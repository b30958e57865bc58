// The instance as the host sees it: header, parameter blocks and the 19 operation slots.
#pragma once

#include <cstddef>
#include <cstdint>

// The instance's two parameter blocks: the global block of 57 bytes and 16 track rows of
// 3 bytes, as the host writes them.
inline constexpr std::size_t kGlobalParamsSize = 57;
inline constexpr std::size_t kTrackParamsSize = 3;
inline constexpr int32_t kMaxTracks = 16;

// A track row's note byte of 0 carries no note, and one of kNoteEnd ends the track's note
// (its release begins); a velocity of kKeepVelocity keeps the velocity the track has.
inline constexpr uint8_t kNoteEnd = 255;
inline constexpr uint8_t kKeepVelocity = 255;

// The host's timing record; the machine reads only these two fields.
struct TimingInfo {
  int32_t host_field_a;
  int32_t host_field_b;
  int32_t sample_rate;       // samples per second
  int32_t samples_per_tick;  // samples between two ticks
};
static_assert(offsetof(TimingInfo, sample_rate) == 8);
static_assert(offsetof(TimingInfo, samples_per_tick) == 12);

// The host calls every slot as a virtual member function, in this order. Slot 0 is a
// plain virtual destroy: a C++ virtual destructor takes two slots under the Itanium ABI
// and one under the host's, so none may sit in this table.
class MachineBase {
 public:
  virtual MachineBase* destroy(int32_t flags);                        // 0
  virtual void initialise(int32_t unused);                            // 1
  virtual void tick();                                                // 2
  virtual bool render(float* out, int32_t count, int32_t unused);     // 3
  virtual bool default_op_4(int32_t, int32_t, int32_t, int32_t);      // 4
  virtual void stop();                                                // 5
  virtual void default_op_6(int32_t);                                 // 6
  virtual void default_op_7();                                        // 7
  virtual void run_command(int32_t index);                            // 8
  virtual void set_track_count(int32_t count);                        // 9
  virtual void default_op_10(int32_t);                                // 10
  virtual bool default_op_11(int32_t);                                // 11
  virtual void default_op_12(int32_t, int32_t, int32_t);              // 12
  virtual void default_op_13(int32_t);                                // 13
  virtual const char* describe_value(uint32_t index, int32_t value);  // 14
  virtual int32_t default_op_15();                                    // 15
  virtual bool default_op_16(int32_t, int32_t, int32_t);              // 16
  virtual void default_op_17();                                       // 17
  virtual int32_t default_op_18(int32_t);                             // 18

  uint8_t* global_values = global_block;  // where the host writes the global block
  uint8_t* track_values = track_rows;     // where the host writes the track rows
  int32_t host_field_1;                   // the host's; never touched here
  const TimingInfo* timing = nullptr;     // set by the host before initialise
  int32_t host_field_2;                   // the host's; never touched here
  uint8_t global_block[kGlobalParamsSize];
  uint8_t track_rows[kTrackParamsSize * kMaxTracks];

  static constexpr int kSlotCount = 19;

 protected:
  MachineBase() = default;
  ~MachineBase() = default;
};

// Offsets of the header as the host reads it: with 4-byte references the fields sit at
// 0, 4, 8, 12, 16, 20, the global block at 24 and the track rows at 81. With 8-byte
// references (64-bit Linux) each reference takes 8 aligned bytes: global_values 8,
// track_values 16, host_field_1 24, timing 32, host_field_2 40, global_block 44,
// track_rows 101. The class has virtual functions, so offsetof is conditionally
// supported; g++ gives the layout above and warns, which is what these checks pin.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace machine_layout {
inline constexpr bool kNarrow = sizeof(void*) == 4;
static_assert(offsetof(MachineBase, global_values) == (kNarrow ? 4 : 8));
static_assert(offsetof(MachineBase, track_values) == (kNarrow ? 8 : 16));
static_assert(offsetof(MachineBase, host_field_1) == (kNarrow ? 12 : 24));
static_assert(offsetof(MachineBase, timing) == (kNarrow ? 16 : 32));
static_assert(offsetof(MachineBase, host_field_2) == (kNarrow ? 20 : 40));
static_assert(offsetof(MachineBase, global_block) == (kNarrow ? 24 : 44));
static_assert(offsetof(MachineBase, track_rows) == (kNarrow ? 81 : 101));
}  // namespace machine_layout
#pragma GCC diagnostic pop
