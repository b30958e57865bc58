// What the audio path obtains from the heap after initialise, counted by the counting heap.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "params/param_index.h"
#include "plugin/machine_driver.h"
#include "support/counting_heap.h"
#include "wavesynth/wave_table.h"

namespace {

// One session of host calls after initialise; each flag adds a kind of change to every tick.
struct Session {
  const char* name;
  bool shape_glides;    // new shape, strength, width and shift targets on both oscillators
  bool mode_changes;    // both oscillators switch between ramp and pulse
  bool stops;           // stop every fifth tick, then notes again
  bool reinitialise;    // an initialise with glides still waiting, every eighth tick
  bool expects_builds;  // whether the session changes any table at all
};

// Host block sizes, short and long, inside and across the 32-sample chunks.
constexpr std::array<int32_t, 7> kBlockSizes = {1, 31, 32, 33, 256, 700, 4096};
constexpr int kTicks = 40;

// What one session did, gathered without touching the heap and checked afterwards.
struct SessionRecord {
  long builds = 0;
  long sounding_blocks = 0;
  std::array<const WaveTable*, 256> replaced{};
};

// By name: the default printer would dump the case's bytes, padding included.
void PrintTo(const Session& session, std::ostream* os) { *os << session.name; }

class RealtimeSafety : public ::testing::TestWithParam<Session> {};

TEST_P(RealtimeSafety, AudioPathObtainsAndFreesOnlyTheBlocksOfTableBuilds) {
  const Session& session = GetParam();
  MachineDriver driver;
  driver.start(kMaxTracks);
  driver.tick();
  std::vector<float> out(kBlockSizes.back());
  OscillatorSettings* const records[] = {&driver.view().settings().osc1_settings,
                                         &driver.view().settings().osc2_settings};
  SessionRecord record;
  std::array<const WaveTable*, 2> tables = {records[0]->table, records[1]->table};
  // A build installs a block obtained before the old one is freed, so a changed address
  // is exactly one build, and the old address is what that build released.
  auto count_builds = [&] {
    for (std::size_t r = 0; r < 2; ++r) {
      if (records[r]->table == tables[r]) continue;
      if (record.builds < static_cast<long>(record.replaced.size())) {
        record.replaced[static_cast<std::size_t>(record.builds)] = tables[r];
      }
      ++record.builds;
      tables[r] = records[r]->table;
    }
  };

  heap_counts.start_watching();
  for (int t = 0; t < kTicks; ++t) {
    for (int32_t track = 0; track < kMaxTracks; ++track) {
      const auto octave = static_cast<uint8_t>(1 + (track + t) % 8);
      const auto semitone = static_cast<uint8_t>(1 + (track * 5 + t) % 12);
      driver.note(track, static_cast<uint8_t>(octave << 4 | semitone),
                  static_cast<uint8_t>(64 + track * 4), static_cast<uint8_t>(track * 8));
    }
    if (session.shape_glides) {
      const int32_t shape = (t * 7919) % 32768;
      for (const uint32_t index : {kOsc1Shape, kOsc1Strength, kOsc1Width, kOsc1Shift, kOsc2Shape,
                                   kOsc2Strength, kOsc2Width, kOsc2Shift}) {
        driver.set(static_cast<int32_t>(index),
                   (shape + static_cast<int32_t>(index) * 4099) % 32768);
      }
    }
    if (session.mode_changes) {
      driver.set(kOsc1Mode, t % 2);
      driver.set(kOsc2Mode, (t + 1) % 2);
    }
    driver.set(kFilter1Cut, (t * 3001) % 32768);
    driver.set(kFilter1Mode, t % 3);
    driver.tick();
    count_builds();
    for (const int32_t size : kBlockSizes) {
      if (driver.render(out.data(), size)) ++record.sounding_blocks;
      count_builds();
    }
    for (int32_t index = 0; index < kParamCount + 2; ++index) {
      for (const int32_t value : {0, 1, 64, 127, 128, 16384, 32767, 32768, 65535}) {
        driver.base->describe_value(static_cast<uint32_t>(index), value);
      }
    }
    if (session.stops && t % 5 == 4) driver.base->stop();
    if (session.reinitialise && t % 8 == 7) {
      driver.base->initialise(0);
      count_builds();
    }
  }
  heap_counts.stop_watching();

  EXPECT_GT(record.sounding_blocks, 0) << "the session never sounded";
  if (session.expects_builds) {
    EXPECT_GT(record.builds, 0) << "the session never rebuilt a table";
  } else {
    EXPECT_EQ(record.builds, 0);
  }
  EXPECT_EQ(heap_counts.table_blocks, record.builds) << "table-sized blocks against table builds";
  EXPECT_EQ(heap_counts.allocations - heap_counts.table_blocks, 0)
      << "first block of another size: " << heap_counts.first_other_size;
  EXPECT_EQ(heap_counts.releases, record.builds) << "releases against table builds";
  // Within one initialise the two records may build in either order; compare as sets.
  const auto listed = static_cast<std::ptrdiff_t>(
      std::min<long>({record.builds, heap_counts.releases, HeapCounts::kReleaseLog,
                      static_cast<long>(record.replaced.size())}));
  EXPECT_TRUE(std::is_permutation(heap_counts.released, heap_counts.released + listed,
                                  record.replaced.begin(),
                                  [](const void* a, const void* b) { return a == b; }))
      << "a release is not a table that a build replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, RealtimeSafety,
    ::testing::Values(Session{"NotesOnly", false, false, false, false, false},
                      Session{"NotesAndStops", false, false, true, false, false},
                      Session{"ShapeGlides", true, false, false, false, true},
                      Session{"ModeChanges", false, true, false, false, true},
                      Session{"EverythingAtOnce", true, true, true, true, true}),
    [](const ::testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

}  // namespace
