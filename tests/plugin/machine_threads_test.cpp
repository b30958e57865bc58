// Two machines rendering at once on two threads, as a host with parallel processing runs them.
#include <array>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "plugin/machine_driver.h"
#include "support/measured_frequency.h"

namespace {

constexpr uint8_t kA440 = 0x5A;

// Each thread makes, initialises and plays its own machine at its own rate; nothing the
// two touch may be shared, which the thread sanitizer checks where it is built in.
TEST(MachineThreads, TwoMachinesAtTwoRatesRenderAtOnce) {
  constexpr std::array<int32_t, 2> kRates = {44100, 96000};
  std::array<double, 2> heard{};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kRates.size(); ++t) {
    threads.emplace_back([t, &kRates, &heard] {
      const int32_t rate = kRates[t];
      MachineDriver driver(rate);
      driver.start(2);
      driver.note(0, kA440, 128);
      driver.tick();
      const std::vector<float> audio = driver.render_samples(rate, 128);
      heard[t] = measured_frequency(audio, static_cast<size_t>(rate / 2), rate);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < kRates.size(); ++t)
    EXPECT_NEAR(heard[t], 440.0, 440.0 * 0.0005) << kRates[t];
}

}  // namespace
