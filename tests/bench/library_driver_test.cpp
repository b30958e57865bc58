// The benchmarks' driver of a loaded machine library: the whole-machine workload through
// the library as the host loads it sounds exactly as through the machine linked in.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "busy_workload.h"
#include "library_driver.h"
#include "plugin/machine_driver.h"

namespace {

using busy_machine::kHostBlock;

std::shared_ptr<const MachineLibrary> load(const char* path) {
  auto loaded = MachineLibrary::load(path);
  if (!loaded) ADD_FAILURE() << loaded.error().text();
  return loaded ? loaded.value() : nullptr;
}

TEST(LibraryDriver, WorkloadSoundsAsThroughTheLinkedMachine) {
  const auto library = load(ZU_TESSLO_LIBRARY);
  ASSERT_NE(library, nullptr);
  auto driver =
      LibraryDriver::open(library, busy_machine::kSampleRate,
                          kHostBlock * busy_machine::kBlocksPerTick, busy_machine::kVoices);
  ASSERT_TRUE(driver) << driver.error().text();
  busy_machine::Player<LibraryDriver> through_library(*driver.value());

  MachineDriver linked(busy_machine::kSampleRate, kHostBlock * busy_machine::kBlocksPerTick);
  linked.start(busy_machine::kVoices);
  busy_machine::Player<MachineDriver> through_linked(linked);

  // Five ticks: the defaults, the set-up, then glides and retriggers of every voice.
  float loaded[kHostBlock];
  float own[kHostBlock];
  double peak = 0.0;
  for (int32_t block = 0; block < 5 * busy_machine::kBlocksPerTick; ++block) {
    const bool sounded = through_library.render_block(loaded);
    ASSERT_EQ(sounded, through_linked.render_block(own)) << "block " << block;
    // Our host hands out full-scale samples: the machine's 16-bit units over 32768.
    for (int32_t i = 0; sounded && i < kHostBlock; ++i) {
      ASSERT_EQ(loaded[i], own[i] / 32768.0f) << "block " << block << " sample " << i;
      peak = std::max(peak, std::abs(static_cast<double>(loaded[i])));
    }
  }
  // Sixteen voices at velocity 128 sum well past a single voice's level.
  EXPECT_GT(peak, 1.0);
}

TEST(LibraryDriver, LibraryWithoutTheEnginesParametersIsRefusedByName) {
  const auto library = load(FAKE_MACHINE);
  ASSERT_NE(library, nullptr);
  auto driver = LibraryDriver::open(library, 44100, 5512, 1);
  ASSERT_FALSE(driver);
  const std::string message = driver.error().text();
  EXPECT_NE(message.find(FAKE_MACHINE), std::string::npos) << message;
  EXPECT_NE(message.find("no parameter 'Osc1Mode'"), std::string::npos) << message;
}

}  // namespace
