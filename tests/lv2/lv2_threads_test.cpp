// Two instances of the LV2 plug-in rendering at once on two threads, as hosts with
// parallel processing run them; loaded from the bundle's binary through its descriptor.
#include <array>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/plugin_ports.h"
#include "lv2/urid/urid.h"
#include "support/measured_frequency.h"
#include "urid_map.h"

namespace {

// One instance with its own buffers; only the control ports' defaults are left unconnected.
class Instance {
 public:
  Instance(const LV2_Descriptor& descriptor, double rate, UridMap& urids)
      : descriptor_(descriptor), rate_(rate) {
    // UridMap takes no lock, so both URIDs are looked up here, while the test is still on one
    // thread, and play_a440 only reads the stored numbers.
    midi_event_ = urids.map(LV2_MIDI__MidiEvent);
    sequence_type_ = urids.map(LV2_ATOM__Sequence);
    handle_ = descriptor_.instantiate(&descriptor_, rate, "", urids.features());
    // Without a handle no port gets connected and the destructor does nothing. play_a440 doesn't
    // check for this, so callers must test ok() first.
    if (handle_ == nullptr) return;
    descriptor_.connect_port(handle_, kMidiInPort, events_.data());
    descriptor_.connect_port(handle_, kLatencyPort, &latency_);
    descriptor_.activate(handle_);
  }
  ~Instance() {
    if (handle_ == nullptr) return;
    descriptor_.deactivate(handle_);
    descriptor_.cleanup(handle_);
  }
  // The plug-in holds the addresses of events_ and latency_ from connect_port, and a copy would
  // also clean up the same handle twice.
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return handle_ != nullptr; }

  // A-4 from the first frame on, for `seconds`, in host blocks of 256.
  std::vector<float> play_a440(double seconds) {
    // One second at 44100 Hz is 44100 samples: 172 full blocks and a last one of 68. At 96000 Hz
    // it is exactly 375 blocks.
    const auto samples = static_cast<uint32_t>(seconds * rate_);
    std::vector<float> out(samples);
    constexpr uint32_t kBlock = 256;
    for (uint32_t start = 0; start < samples; start += kBlock) {
      const uint32_t frames = std::min(kBlock, samples - start);
      // The buffer stays connected throughout, so it is rewritten before every run; left alone, it
      // would strike the note again in each block. No note-off follows, so the key stays down to
      // the end.
      write_events(start == 0);
      descriptor_.connect_port(handle_, kAudioOutPort, out.data() + start);
      descriptor_.run(handle_, frames);
    }
    return out;
  }

 private:
  void write_events(bool note_on) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events_.data());
    sequence->atom.type = sequence_type_;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    // The atom's size leaves out its own header. An empty sequence is the 8-byte body; with the
    // note, 16 bytes of event header and 3 of MIDI are padded from 19 to 24, giving 32.
    uint32_t size = sizeof(LV2_Atom_Sequence_Body);
    if (note_on) {
      auto* event =
          reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + size);
      event->time.frames = 0;
      event->body.type = midi_event_;
      event->body.size = 3;
      const uint8_t message[3] = {0x90, 69, 100};
      std::memcpy(event + 1, message, sizeof message);
      size += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + sizeof message));
    }
    sequence->atom.size = size;
  }

  const LV2_Descriptor& descriptor_;
  double rate_;
  LV2_URID midi_event_ = 0;
  LV2_URID sequence_type_ = 0;
  LV2_Handle handle_ = nullptr;
  // Atoms must start on a 64-bit boundary, which a plain byte array doesn't promise.
  alignas(8) std::array<uint8_t, 256> events_{};
  float latency_ = 0.0f;
};

TEST(Lv2Threads, TwoInstancesAtTwoRatesRenderAtOnce) {
  void* module = dlopen(ZU_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2_Descriptor* descriptor = entry(0);
  ASSERT_NE(descriptor, nullptr);

  constexpr std::array<double, 2> kRates = {44100.0, 96000.0};
  // Declared before the instances so that it outlives them, since they were handed pointers into
  // it.
  UridMap urids;
  Instance slow(*descriptor, kRates[0], urids);
  Instance fast(*descriptor, kRates[1], urids);
  ASSERT_TRUE(slow.ok() && fast.ok());
  std::array<std::vector<float>, 2> heard;
  // Each thread has its own instance and its own element of heard, which is read only after both
  // joins.
  std::thread first([&] { heard[0] = slow.play_a440(1.0); });
  std::thread second([&] { heard[1] = fast.play_a440(1.0); });
  first.join();
  second.join();
  for (size_t i = 0; i < kRates.size(); ++i) {
    const auto rate = static_cast<int32_t>(kRates[i]);
    // The tolerance is 0.22 Hz, under one cent. An instance using the other's rate would land far
    // outside it: 440 Hz scaled by 96000 / 44100 is about 958 Hz.
    EXPECT_NEAR(measured_frequency(heard[i], static_cast<size_t>(rate / 2), rate), 440.0,
                440.0 * 0.0005)
        << rate;
  }
}

}  // namespace
