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

// The workload repeats every four ticks (the shapes swing every tick, the retriggers go
// round four sets of tracks), so a round of four ticks gives both paths the same work
// wherever the round starts.
constexpr int32_t kBlocksPerRound = 4 * busy_machine::kBlocksPerTick;

// Seconds of one round of host blocks.
double time_round(busy_machine::Session& session) {
  const Clock::time_point start = Clock::now();
  bool sounded = false;
  for (int32_t b = 0; b < kBlocksPerRound; ++b) sounded = session.render_block() || sounded;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The answer is used, so the renders cannot be left out.
  return sounded ? seconds : std::numeric_limits<double>::infinity();
}

}  // namespace

int main(int argc, char** argv) {
  // Rounds of 80 blocks (0.46 s of sound) for each path, the two paths taking turns and
  // each going first in every other round; the fastest round of each counts, since other
  // work on a shared machine only ever adds time. Short rounds that alternate meet the
  // same spells of a busy machine, so its slow and fast spells do not end up in the ratio.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
    return 2;
  }
  busy_machine::Session alone(false);
  busy_machine::Session lanes(true);
  double best_alone = std::numeric_limits<double>::infinity();
  double best_lanes = best_alone;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      best_alone = std::min(best_alone, time_round(alone));
      best_lanes = std::min(best_lanes, time_round(lanes));
    } else {
      best_lanes = std::min(best_lanes, time_round(lanes));
      best_alone = std::min(best_alone, time_round(alone));
    }
  }
  const double voice_samples =
      static_cast<double>(kBlocksPerRound) * busy_machine::kHostBlock * busy_machine::kVoices;
  std::printf("each voice alone: %.2f ns per voice-sample\n", best_alone / voice_samples * 1e9);
  std::printf("voices in lanes:  %.2f ns per voice-sample\n", best_lanes / voice_samples * 1e9);
  std::printf("lanes faster by:  %.2fx\n", best_alone / best_lanes);
  return 0;
}
