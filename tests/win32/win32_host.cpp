// The Windows test host: loads the DLL as the tracker does and checks what it sees.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine_library.h"
#include "misaligned_call.h"
#include "plugin/expected_parameters.h"
#include "scripted_session.h"
#include "slot_calls.h"
#include "support/measured_frequency.h"

namespace {

// Both counters are shared by every check in the file. A failed check does not stop the run, so
// code after it still has to guard against the null it has just reported. main prints the two
// totals at the end.
int passed = 0;
int failed = 0;

// The detail tells apart the rounds of a loop that share one text: a byte offset, a parameter
// index, a stack offset or a sample rate, depending on the caller.
void check(bool ok, const char* what, long detail = 0) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s (%ld)\n", what, detail);
  }
}

// The offset counts bytes, and memcpy reads the word without asking for alignment or a matching
// type at that address.
int32_t int_at(const void* record, int offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, 4);
  return value;
}

// Four bytes fill the pointer only where pointers are 32 bits wide, as in the process main asks
// for.
const char* text_at(const void* record, int offset) {
  const char* value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, 4);
  return value;
}

// Only the text from the library may be null, and it then counts as a mismatch; the expected text
// must not be.
bool same_text(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// Walks the record by byte offset, not through a shared struct, so a shift in the library's layout
// shows up as wrong values. Seven integers fill bytes 0 to 27, the parameter table's address is at
// 28, and the rest runs from 32 to 56.
void check_description(const void* info) {
  const int32_t ints[] = {1, 15, 0, 1, 16, 38, 3};
  for (int i = 0; i < 7; ++i) check(int_at(info, 4 * i) == ints[i], "MachineInfo integer", 4 * i);
  check(int_at(info, 32) == 0, "attribute_count");
  check(int_at(info, 36) == 0, "attribute_table is null");
  check(same_text(text_at(info, 40), "zu tesslo"), "full_name");
  check(same_text(text_at(info, 44), "tesslo"), "short_name");
  check(text_at(info, 48) != nullptr && text_at(info, 48)[0] != 0, "author");
  check(same_text(text_at(info, 52), "About zu tesslo..."), "command_labels");
  check(int_at(info, 56) == 0, "final_field");

  // Two steps lead to a parameter: the word at byte 28 is the address of an array of 4-byte
  // pointers, and each of those points to a row of eight words. The 41 rows are the 38 globals
  // followed by the 3 track parameters.
  const uint8_t* table;
  std::memcpy(&table, static_cast<const uint8_t*>(info) + 28, 4);
  for (int i = 0; i < 41; ++i) {
    const void* row;
    std::memcpy(&row, table + 4 * i, 4);
    const ExpectedParameter& want = kExpectedParameters[i];
    check(int_at(row, 0) == want.type, "param_type", i);
    check(same_text(text_at(row, 4), want.name), "name", i);
    check(same_text(text_at(row, 8), want.description), "description", i);
    check(int_at(row, 12) == want.min, "min_value", i);
    check(int_at(row, 16) == want.max, "max_value", i);
    check(int_at(row, 20) == want.no_value, "no_value", i);
    check(int_at(row, 24) == want.flags, "param_flags", i);
    check(int_at(row, 28) == want.default_value, "default_value", i);
  }
}

// Expects a newly created machine that has had no tick, since the last checks rely on it being
// silent. The caller destroys it.
void check_instance(const SlotCalls& machine) {
  // Both pointers must lead into the instance itself, with 81 - 24 = 57 bytes between them.
  const auto* start = static_cast<const uint8_t*>(machine.instance);
  check(machine.global_values() == start + 24, "global_values refers to byte 24");
  check(machine.track_values() == start + 81, "track_values refers to byte 81");

  // Every slot that keeps the default, called by index with thiscall.
  check(!machine.call<bool>(4, 1, 2, 3, 4), "slot 4 answers false");
  // A slot without an answer is tested by the call returning intact: under thiscall the callee
  // removes its stack arguments, so a different argument count would leave the stack unbalanced.
  machine.call<void>(6, 1);
  machine.call<void>(7);
  machine.call<void>(10, 1);
  check(!machine.call<bool>(11, 1), "slot 11 answers false");
  machine.call<void>(12, 1, 2, 3);
  machine.call<void>(13, 1);
  check(machine.call<int32_t>(15) == 0, "slot 15 answers 0");
  check(!machine.call<bool>(16, 1, 2, 3), "slot 16 answers false");
  machine.call<void>(17);
  check(machine.call<int32_t>(18, 1) == -1, "slot 18 answers -1");

  // Slots that carry arguments through the stack and answer through registers.
  machine.set_track_count(3);
  check(same_text(machine.describe_value(1, 16384), "0.5000"), "describe_value(1, 16384)");
  check(same_text(machine.describe_value(29, 2), "Highpass"), "describe_value(29, 2)");
  check(machine.describe_value(40, 1) == nullptr, "describe_value of a track parameter");
  check(same_text(machine.describe_value(37, 128), "27702.546 ms"), "describe_value(37, 128)");

  struct Timing {
    int32_t a, b, sample_rate, samples_per_tick;
  } timing{0, 0, 44100, 4410};
  // The machine is given the address, not a copy, so timing has to outlive the calls that read it.
  // It is set before initialise.
  machine.set_timing(&timing);
  machine.initialise();
  float out[70];
  // Filled with ones so that the zeros found afterwards must have been written by render.
  for (float& sample : out) sample = 1.0f;
  check(!machine.render(out, 70), "render of a silent machine answers false");
  bool zeros = true;
  for (float sample : out) zeros = zeros && sample == 0.0f;
  check(zeros, "render of a silent machine writes zeros");
}

// A caller built by another compiler may keep the stack aligned to 4 bytes only, while
// the DLL's own code may keep SSE2 values on the stack at 16-byte boundaries. Every entry
// point and slot finds its own alignment: the scripted session renders the same bits
// through calls that leave the stack 4, 8 and 12 bytes off a 16-byte boundary.
void check_misaligned_callers(const MachineLibrary& library) {
  // Zero has to come first: its render becomes the reference for the other three.
  const int32_t offsets[] = {0, 4, 8, 12};
  for (const int32_t m : offsets) {
    // The harness itself: the callee sees the stack m bytes off, less its return address.
    const uint32_t seen =
        zu_call_misaligned(reinterpret_cast<const void*>(&zu_entry_offset), nullptr, nullptr, 0, m);
    // The call pushes a 4-byte return address, which lowers the stack by 4, the same as adding 12
    // modulo 16. So m = 0 is seen as 12, 4 as 0, 8 as 4 and 12 as 8.
    check(seen == static_cast<uint32_t>((m + 12) & 15), "the harness leaves the stack where asked",
          m);
  }
  std::vector<float> aligned;
  for (const int32_t m : offsets) {
    const void* info = reinterpret_cast<const void*>(zu_call_misaligned(
        reinterpret_cast<const void*>(library.get_info), nullptr, nullptr, 0, m));
    check(info == library.get_info(), "GetInfo from a misaligned stack", m);
    void* instance = reinterpret_cast<void*>(zu_call_misaligned(
        reinterpret_cast<const void*>(library.create_machine), nullptr, nullptr, 0, m));
    check(instance != nullptr, "CreateMachine from a misaligned stack", m);
    if (instance == nullptr) continue;
    // Keeping m in the object sends every slot call made through it, those of the scripted session
    // included, through the misaligning path when m is not 0.
    const SlotCalls machine{instance, m};
    check(same_text(machine.describe_value(1, 16384), "0.5000"),
          "describe_value from a misaligned stack", m);
    const std::vector<float> audio = render_scripted_session(info, machine);
    if (m == 0) {
      // Without a peak check on the reference, four equally silent renders would pass as
      // identical.
      aligned = audio;
      float peak = 0.0f;
      for (const float sample : audio) peak = std::fmax(peak, std::fabs(sample));
      check(peak > 1000.0f, "the scripted session sounds");
    } else {
      // The sizes are compared first so that memcmp stays inside both buffers. It compares bits,
      // so even 0.0 against -0.0 would fail.
      check(audio.size() == aligned.size() &&
                std::memcmp(audio.data(), aligned.data(), audio.size() * sizeof(float)) == 0,
            "a misaligned caller hears the same bits", m);
    }
    check(machine.destroy(1) == instance, "destroy from a misaligned stack", m);
  }
}

struct Timing {
  int32_t a, b, sample_rate, samples_per_tick;
};

// Two instances at 44.1 and 96 kHz, the second initialised after the first, each with
// every global at its default and A-4 on track 0: both must play 440 Hz.
void check_two_sample_rates(const MachineLibrary& library) {
  // Both entries make a tick a tenth of a second long. The array outlives the machines, which hold
  // pointers into it.
  Timing timings[2] = {{0, 0, 44100, 4410}, {0, 0, 96000, 9600}};
  void* instances[2] = {library.create_machine(), library.create_machine()};
  if (instances[0] == nullptr || instances[1] == nullptr) {
    check(false, "CreateMachine for two sample rates");
    return;
  }
  // Both machines are initialised before either ticks or renders, so any rate-dependent state they
  // shared would be left at 96 kHz. A first machine stepping its pitch for that rate would sound
  // at 440 * 44100 / 96000, about 202 Hz.
  for (int i = 0; i < 2; ++i) {
    const SlotCalls machine{instances[i]};
    machine.set_timing(&timings[i]);
    machine.set_track_count(1);
    machine.initialise();
  }
  for (int i = 0; i < 2; ++i) {
    const SlotCalls machine{instances[i]};
    for (int p = 0; p < 38; ++p) {
      const ExpectedParameter& param = kExpectedParameters[p];
      uint8_t* field = machine.global_values() + param.offset;
      // A type 3 value takes two bytes, low byte first: 16384, or 0x4000, is stored as 00 40. The
      // other types take one byte.
      field[0] = static_cast<uint8_t>(param.default_value & 0xff);
      if (param.type == 3) field[1] = static_cast<uint8_t>(param.default_value >> 8);
    }
    const uint8_t row[3] = {0x5A, 128, 0};
    std::memcpy(machine.track_values(), row, sizeof row);
    machine.tick();
  }
  for (int i = 0; i < 2; ++i) {
    const SlotCalls machine{instances[i]};
    const int32_t rate = timings[i].sample_rate;
    std::vector<float> audio(static_cast<size_t>(rate));
    // The last block is cut to what remains: 44100 samples are 172 blocks of 256 and one of 68,
    // while 96000 are exactly 375 blocks.
    for (int32_t done = 0; done < rate; done += 256) {
      machine.render(audio.data() + done, rate - done < 256 ? rate - done : 256);
    }
    const double heard = measured_frequency(audio, static_cast<size_t>(rate / 10), rate);
    // The tolerance is 0.05 percent, or 0.22 Hz either side of 440.
    check(std::fabs(heard - 440.0) < 440.0 * 0.0005, "A-4 plays 440 Hz at its own sample rate",
          rate);
    machine.destroy(1);
  }
}

}  // namespace

// Exits with 0 when every check passed, 1 when one failed, and 2 when the arguments are wrong or
// the library does not open.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s zu_tesslo.dll\n", argv[0]);
    return 2;
  }
  MachineLibrary library;
  if (!library.open(argv[1])) return 2;
  check(sizeof(void*) == 4, "a 32-bit process");
  check_description(library.get_info());
  check(library.get_info() == library.get_info(), "GetInfo answers the same record");

  void* instances[3];
  // All three are created before the first is destroyed, so they exist side by side.
  for (void*& instance : instances) {
    instance = library.create_machine();
    check(instance != nullptr, "CreateMachine");
  }
  check(instances[0] != instances[1] && instances[1] != instances[2], "instances are distinct");
  for (void* instance : instances) {
    if (instance == nullptr) continue;
    const SlotCalls machine{instance};
    check_instance(machine);
    check(machine.destroy(1) == instance, "destroy answers the instance");
  }
  check_misaligned_callers(library);
  check_two_sample_rates(library);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
