// A fixed session exercising every part of the machine, and seeded random ones, for
// comparing two builds.
#include "scripted_session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// Both sessions drive a machine through its slots and return all the samples it rendered, so that
// two builds can be compared. Parameters reads the machine's own table to learn where each value
// sits in the global block. Each tick then goes the same way: fill the global block and the track
// rows, call tick(), and render the tick in blocks of at most kHostBlock samples. One session
// takes its events from fixed tables, the other from a seeded generator.
constexpr int32_t kSampleRate = 44100;
// About an eighth of a second at 44100 Hz. It is no multiple of kHostBlock: 21 full blocks make
// 5376 samples and a last one of 136 completes the tick.
constexpr int32_t kSamplesPerTick = 5512;
constexpr int32_t kHostBlock = 256;
constexpr int kTicks = 44;
// Later than the last change (tick 32) and the last note (tick 28), which leaves ticks 36 to 43 to
// show what sounds after a stop.
constexpr int kStopTick = 36;

struct Timing {
  int32_t host_a, host_b, sample_rate, samples_per_tick;
};

// The parameter table as raw records: type, name, description, then five integers.
class Parameters {
 public:
  explicit Parameters(const void* info) {
    const auto* bytes = static_cast<const uint8_t*>(info);
    // The table pointer is at byte 28 with 4-byte references and at byte 32 with 8-byte ones,
    // where alignment puts it.
    std::memcpy(&table_, bytes + 28 + (SlotCalls::kRef - 4), sizeof table_);
    int32_t offset = 0;
    for (int i = 0; i < 38; ++i) {
      // Values are packed without padding, so an offset is the sum of the widths before it: widths
      // 2, 1, 2 give offsets 0, 2, 3.
      offsets_[i] = offset;
      offset += width(i);
    }
  }

  // Answers -1 for an unknown name. Names in kChanges must be in the table, since the result goes
  // straight to write().
  int index(const char* name) const {
    for (int i = 0; i < 38; ++i) {
      const char* own;
      std::memcpy(&own, record(i) + SlotCalls::kRef, sizeof own);
      if (std::strcmp(own, name) == 0) return i;
    }
    return -1;
  }

  // The five integers after the type and the two texts: min, max, no-value, flags, default.
  int32_t integer(int i, int field) const {
    // The type and two references take three reference-sized slots, so the integers start at byte
    // 12 or 24.
    return int_at(i, 3 * SlotCalls::kRef + 4 * static_cast<std::size_t>(field));
  }
  // Type 3 is a two-byte value; the other types take one byte.
  int32_t width(int i) const { return int_at(i, 0) == 3 ? 2 : 1; }
  int32_t no_value(int i) const { return integer(i, 2); }
  int32_t default_value(int i) const { return integer(i, 4); }

  void write(uint8_t* block, int i, int32_t value) const {
    // Low byte first: 20000 is 0x4E20 and is stored as 0x20, 0x4E.
    block[offsets_[i]] = static_cast<uint8_t>(value & 0xff);
    if (width(i) == 2) block[offsets_[i] + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
  }

 private:
  const uint8_t* record(int i) const {
    const void* entry;
    const std::size_t at = static_cast<std::size_t>(i) * SlotCalls::kRef;
    std::memcpy(&entry, reinterpret_cast<const uint8_t*>(table_) + at, sizeof entry);
    return static_cast<const uint8_t*>(entry);
  }
  int32_t int_at(int i, std::size_t offset) const {
    int32_t value;
    std::memcpy(&value, record(i) + offset, sizeof value);
    return value;
  }

  const void* table_ = nullptr;
  int32_t offsets_[38] = {};
};

struct Change {
  int tick;
  const char* name;
  int32_t value;
};

// Shape sweeps are written over several ticks so that the tables glide and rebuild.
constexpr Change kChanges[] = {
    {0, "Osc2Mix", 20000},
    {0, "Osc2Double", 16000},
    {0, "Osc2DblPitchLin", 17500},
    {0, "Osc2DblPitch", 18000},
    {0, "Filter1Cut", 20000},
    {0, "Filter1Emph", 22000},
    {0, "Filter1Envelope", 24000},
    {0, "Filter1KeyTrack", 20000},
    {0, "Osc1Attack", 10},
    {0, "Osc2Decay", 60},
    {0, "Osc2Sustain", 90},
    {4, "Osc1Shape", 20000},
    {4, "Osc1Mode", 1},
    {4, "Filter1Mode", 1},
    {6, "Osc1Strength", 26000},
    {8, "Osc2Shift", 9000},
    {8, "Osc2Strength", 16000},
    {8, "Osc2Width", 12000},
    {10, "Osc2Mode", 1},
    {12, "Filter1Mode", 2},
    {12, "Osc1Width", 4000},
    {16, "Osc1Pitch", 20000},
    {16, "Osc2DblPitch", 30000},
    {16, "Filter1Mode", 0},
    {20, "Osc1Shape", 3000},
    {20, "Osc2Shape", 31000},
    {24, "Filter1Emph", 32767},
    {24, "Filter1Cut", 9000},
    {28, "Osc1Mode", 0},
    {28, "Sustain", 100},
    {30, "Osc1Shift", 32767},
    {32, "Release", 60},
    {32, "Osc2DblPitchLin", 0},
};

struct NoteEvent {
  int tick;
  int track;
  uint8_t note, velocity, delay;
};

// A note byte holds the octave in its high four bits and the semitone, from 1, in the low four;
// 255 ends the note. 0x9C and 0x01 lie at the two ends of the range.
constexpr NoteEvent kNotes[] = {
    {0, 0, 0x41, 100, 0},    {0, 1, 0x45, 255, 64}, {0, 2, 0x48, 128, 0},  {8, 3, 0x5A, 90, 100},
    {12, 0, 255, 255, 0},    {12, 1, 255, 255, 30}, {16, 0, 0x43, 128, 5}, {16, 1, 0x47, 70, 77},
    {16, 2, 0x4A, 128, 127}, {20, 3, 0x9C, 128, 0}, {24, 3, 0x01, 40, 0},  {28, 0, 0x3C, 128, 64},
};

}  // namespace

std::vector<float> render_scripted_session(const void* info, const SlotCalls& machine) {
  const Parameters parameters(info);
  const Timing timing{0, 0, kSampleRate, kSamplesPerTick};
  machine.set_timing(&timing);
  machine.set_track_count(4);
  machine.initialise();

  std::vector<float> audio;
  audio.reserve(static_cast<std::size_t>(kTicks) * kSamplesPerTick);
  float block[kHostBlock];
  for (int tick = 0; tick < kTicks; ++tick) {
    uint8_t* global = machine.global_values();
    uint8_t* rows = machine.track_values();
    for (int i = 0; i < 38; ++i) {
      // The first tick sets every parameter to its default; later ones start from the no-value, so
      // only listed changes carry a value.
      parameters.write(global, i, tick == 0 ? parameters.default_value(i) : parameters.no_value(i));
    }
    // Runs after the fill above, so that a change on tick 0 replaces the default.
    for (const Change& change : kChanges) {
      if (change.tick == tick)
        parameters.write(global, parameters.index(change.name), change.value);
    }
    // Sixteen rows of three bytes, all cleared although only four tracks are in use. Note 0 with
    // velocity 255 is an empty row, so last tick's events are not repeated.
    std::memset(rows, 0, 48);
    for (int track = 0; track < 16; ++track) rows[3 * track + 1] = 255;
    for (const NoteEvent& note : kNotes) {
      if (note.tick != tick) continue;
      rows[3 * note.track] = note.note;
      rows[3 * note.track + 1] = note.velocity;
      rows[3 * note.track + 2] = note.delay;
    }
    machine.tick();
    // The stop comes after the tick and before its audio, so tick 36 is already rendered stopped.
    if (tick == kStopTick) machine.stop();
    for (int32_t done = 0; done < kSamplesPerTick;) {
      const int32_t count =
          done + kHostBlock <= kSamplesPerTick ? kHostBlock : kSamplesPerTick - done;
      // A silent answer must come with a buffer of zeros, which is what gets compared.
      machine.render(block, count);
      audio.insert(audio.end(), block, block + count);
      done += count;
    }
  }
  return audio;
}

std::vector<float> render_random_session(const void* info, const SlotCalls& machine,
                                         uint64_t seed) {
  const Parameters parameters(info);
  // The engine's own generator and plain remainders: the same numbers on every build,
  // where the standard distributions may differ between libraries.
  std::mt19937_64 random(seed);
  // Gives 0 to n - 1, and n must be positive. The order of the calls is part of the session: one
  // draw added, dropped or moved changes everything after it for the same seed.
  const auto below = [&random](int32_t n) {
    return static_cast<int32_t>(random() % static_cast<uint64_t>(n));
  };
  constexpr int32_t kRates[] = {22050, 44100, 48000, 96000};
  constexpr int kRandomTicks = 60;
  const int32_t rate = kRates[below(4)];
  // Ticks last from a twentieth to just under a quarter of a second: at 44100 Hz, 2205 to 11024
  // samples.
  const Timing timing{0, 0, rate, rate / 20 + below(rate / 5)};
  machine.set_timing(&timing);
  machine.set_track_count(1 + below(16));
  machine.initialise();

  std::vector<float> audio;
  float block[kHostBlock];
  for (int tick = 0; tick < kRandomTicks; ++tick) {
    uint8_t* global = machine.global_values();
    uint8_t* rows = machine.track_values();
    for (int i = 0; i < 38; ++i) {
      int32_t value = tick == 0 ? parameters.default_value(i) : parameters.no_value(i);
      // On tick 0 every parameter gets a random value, without a draw from below(6).
      if (tick == 0 || below(6) == 0) {
        const int32_t lo = parameters.integer(i, 0);
        // Both ends can be drawn: a range of 1 to 4 gives 1 + below(4).
        value = lo + below(parameters.integer(i, 1) - lo + 1);
      }
      parameters.write(global, i, value);
    }
    std::memset(rows, 0, 48);
    for (int track = 0; track < 16; ++track) {
      rows[3 * track + 1] = 255;
      if (below(3) != 0) continue;
      // One in ten a note end, else a note byte: octave 1..9, semitone 1..12.
      const int32_t octave = 1 + below(9);
      const int32_t semitone = 1 + below(12);
      rows[3 * track] = below(10) == 0 ? 255 : static_cast<uint8_t>((octave << 4) | semitone);
      rows[3 * track + 1] = static_cast<uint8_t>(below(129));
      rows[3 * track + 2] = static_cast<uint8_t>(below(128));
    }
    machine.tick();
    for (int32_t done = 0; done < timing.samples_per_tick;) {
      // Blocks of 1 to 256 samples fit `block`, and the last is cut so that the tick ends exactly.
      const int32_t count = std::min(1 + below(kHostBlock), timing.samples_per_tick - done);
      machine.render(block, count);
      audio.insert(audio.end(), block, block + count);
      done += count;
    }
  }
  return audio;
}
