// The wave preview is the table the machine plays once its shape has come to rest.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <memory>

#include "params/param_index.h"
#include "playback/settling.h"
#include "plugin/machine.h"
#include "plugin/machine_test_view.h"
#include "plugin/parameter_table.h"
#include "web/wave_preview.h"

namespace {

using Values = std::array<int32_t, kGlobalParamCount>;

Values defaults() {
  Values v{};
  for (int32_t i = 0; i < kGlobalParamCount; ++i)
    v[static_cast<size_t>(i)] = kParameters[static_cast<size_t>(i)].default_value;
  return v;
}

// Whether two tables hold the same cycles: level L's cycle is its first 256 >> L slots,
// and the slots after it are never written (the machine's blocks are not cleared).
bool same_cycles(const WaveTable& a, const WaveTable& b) {
  for (int level = 0; level < kTableLevels; ++level) {
    if (!std::equal(a.level(level), a.level(level) + (kTableSlots >> level), b.level(level)))
      return false;
  }
  return true;
}

// The machine's own tables for both slots after it has settled on the values.
std::array<WaveTable, 2> machine_tables(const Values& values) {
  std::unique_ptr<Machine, void (*)(Machine*)> machine(new Machine(),
                                                       [](Machine* m) { m->destroy(1); });
  TimingInfo timing{0, 0, 44100, 128};
  machine->timing = &timing;
  machine->set_track_count(1);
  machine->initialise(0);
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    write_field(parameter(i), machine->global_values + param_offset(i),
                values[static_cast<size_t>(i)]);
  }
  machine->track_values[0] = 0;
  machine->tick();
  std::array<float, 128> out{};
  for (int32_t call = 0; call < kSettlingRenderCalls; ++call) machine->render(out.data(), 128, 0);
  const MachineTestView view(*machine);
  return {*view.settings().osc1_settings.table, *view.settings().osc2_settings.table};
}

TEST(WavePreview, IsTheTableTheMachineBuildsForEachSlot) {
  Values values = defaults();
  values[kOsc1Mode] = 1;
  values[kOsc1Shape] = 21000;
  values[kOsc1Strength] = 9000;
  values[kOsc1Width] = 17000;
  values[kOsc1Shift] = 3000;
  values[kOsc2Shape] = 5000;
  values[kOsc2Strength] = 30000;
  values[kOsc2Shift] = 11111;
  // Values that do not shape the wave change nothing of it.
  values[kOsc1Pitch] = 0;
  values[kFilter1Cut] = 100;
  const auto expected = machine_tables(values);
  WavePreview preview;
  for (const int32_t slot : {1, 2}) {
    preview.build(slot, values);
    EXPECT_TRUE(same_cycles(expected[static_cast<size_t>(slot - 1)], preview.table()))
        << "slot " << slot;
  }
}

TEST(WavePreview, FollowsTheShapeAndIgnoresAnUnknownSlot) {
  Values values = defaults();
  WavePreview preview;
  preview.build(1, values);
  const WaveTable plain = preview.table();
  values[kOsc1Strength] = 16384;
  preview.build(1, values);
  EXPECT_FALSE(same_cycles(plain, preview.table()));
  const WaveTable shaped = preview.table();
  preview.build(3, values);
  preview.build(0, values);
  EXPECT_TRUE(same_cycles(shaped, preview.table()));
}

}  // namespace
