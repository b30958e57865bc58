// The whole machine's speed with every feature on, the voices in lanes beside each voice
// alone, timed with the standard clock: for builds without Google Benchmark (32-bit x86,
// Windows under Wine). A measurement, not a test: it prints, and fails only on bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "busy_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds of one stretch of host blocks.
double time_blocks(busy_machine::Session& session, int32_t blocks) {
  const Clock::time_point start = Clock::now();
  bool sounded = false;
  for (int32_t b = 0; b < blocks; ++b) sounded = session.render_block() || sounded;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The answer is used, so the renders cannot be left out.
  return sounded ? seconds : std::numeric_limits<double>::infinity();
}

}  // namespace

int main(int argc, char** argv) {
  // Rounds of 200 blocks (1.2 s of sound) for each path in turn; the fastest round of
  // each counts, since other work on a shared machine only ever adds time.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
    return 2;
  }
  constexpr int32_t kBlocks = 200;
  busy_machine::Session alone(false);
  busy_machine::Session lanes(true);
  double best_alone = std::numeric_limits<double>::infinity();
  double best_lanes = best_alone;
  for (int r = 0; r < rounds; ++r) {
    best_alone = std::min(best_alone, time_blocks(alone, kBlocks));
    best_lanes = std::min(best_lanes, time_blocks(lanes, kBlocks));
  }
  const double voice_samples =
      static_cast<double>(kBlocks) * busy_machine::kHostBlock * busy_machine::kVoices;
  std::printf("each voice alone: %.2f ns per voice-sample\n", best_alone / voice_samples * 1e9);
  std::printf("voices in lanes:  %.2f ns per voice-sample\n", best_lanes / voice_samples * 1e9);
  std::printf("lanes faster by:  %.2fx\n", best_alone / best_lanes);
  return 0;
}
