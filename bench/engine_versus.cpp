// Two builds of the machine library side by side in one run, each loaded as the host
// loads it and playing the same workload with every feature on: how far their outputs
// lie apart, and the cost of each per voice and output sample. A measurement, not a
// test: it fails only on bad usage, a library it cannot load, or one that makes no sound.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "busy_workload.h"
#include "library_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using busy_machine::kHostBlock;

// One library playing the workload on a fresh instance.
struct Playing {
  std::unique_ptr<LibraryDriver> driver;
  std::unique_ptr<busy_machine::Player<LibraryDriver>> player;
  float out[kHostBlock] = {};

  bool render_block() { return player->render_block(out); }
};

std::unique_ptr<Playing> start_playing(const std::shared_ptr<const MachineLibrary>& library) {
  auto driver =
      LibraryDriver::open(library, busy_machine::kSampleRate,
                          kHostBlock * busy_machine::kBlocksPerTick, busy_machine::kVoices);
  if (!driver) {
    std::fprintf(stderr, "%s\n", driver.error().text().c_str());
    return nullptr;
  }
  auto playing = std::make_unique<Playing>();
  playing->driver = std::move(driver.value());
  playing->player = std::make_unique<busy_machine::Player<LibraryDriver>>(*playing->driver);
  return playing;
}

// What the check render found of one library's output.
struct Loudness {
  double peak = 0.0;
  double sum_of_squares = 0.0;
  int32_t sounding_blocks = 0;
  bool finite = true;
};

void measure(Loudness& loudness, const float* block, bool sounded) {
  loudness.sounding_blocks += sounded ? 1 : 0;
  for (int32_t i = 0; i < kHostBlock; ++i) {
    const double x = block[i];
    loudness.finite = loudness.finite && std::isfinite(x);
    loudness.peak = std::max(loudness.peak, std::abs(x));
    loudness.sum_of_squares += x * x;
  }
}

// Renders the same stretch through both libraries from a fresh start and prints how loud
// each is and how far apart they lie, in fractions of full scale. Answers whether both
// made sound.
bool compare_outputs(const std::shared_ptr<const MachineLibrary>& before,
                     const std::shared_ptr<const MachineLibrary>& now, int32_t blocks) {
  auto a = start_playing(before);
  auto b = start_playing(now);
  if (!a || !b) return false;
  Loudness loud_a;
  Loudness loud_b;
  double largest = 0.0;
  int64_t largest_at = 0;
  double difference_squares = 0.0;
  for (int32_t block = 0; block < blocks; ++block) {
    measure(loud_a, a->out, a->render_block());
    measure(loud_b, b->out, b->render_block());
    for (int32_t i = 0; i < kHostBlock; ++i) {
      const double d = std::abs(static_cast<double>(a->out[i]) - b->out[i]);
      difference_squares += d * d;
      if (d > largest) {
        largest = d;
        largest_at = static_cast<int64_t>(block) * kHostBlock + i;
      }
    }
  }
  const double samples = static_cast<double>(blocks) * kHostBlock;
  const double rate = busy_machine::kSampleRate;
  std::printf("check: %.2f s from a fresh start through both\n", samples / rate);
  const struct {
    const char* name;
    const Loudness& loudness;
  } sides[] = {{"before", loud_a}, {"now", loud_b}};
  bool sound = true;
  for (const auto& side : sides) {
    std::printf("  %-6s peak %.4f, rms %.4f, %d of %d blocks sounding\n", side.name,
                side.loudness.peak, std::sqrt(side.loudness.sum_of_squares / samples),
                side.loudness.sounding_blocks, blocks);
    // Below a 16-bit step, the workload's sixteen voices would not be heard.
    if (!side.loudness.finite || side.loudness.peak < 1.0 / 32768.0) {
      std::fprintf(stderr, "the %s library %s\n", side.name,
                   side.loudness.finite ? "makes no sound" : "renders values that are not finite");
      sound = false;
    }
  }
  std::printf("  largest difference %.3g of full scale (at %.4f s), rms difference %.3g\n", largest,
              static_cast<double>(largest_at) / rate, std::sqrt(difference_squares / samples));
  return sound;
}

// Seconds of one stretch of host blocks.
double time_blocks(Playing& playing, int32_t blocks) {
  const Clock::time_point start = Clock::now();
  bool sounded = false;
  for (int32_t b = 0; b < blocks; ++b) sounded = playing.render_block() || sounded;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The answer is used, so the renders cannot be left out.
  return sounded ? seconds : std::numeric_limits<double>::infinity();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s BEFORE_LIBRARY NOW_LIBRARY [rounds]\n", argv[0]);
    return 2;
  }
  int rounds = 30;
  const std::string_view rounds_text = argc > 3 ? argv[3] : "30";
  const auto [end, error] =
      std::from_chars(rounds_text.data(), rounds_text.data() + rounds_text.size(), rounds);
  if (error != std::errc() || end != rounds_text.data() + rounds_text.size() || rounds <= 0) {
    std::fprintf(stderr, "rounds must be a positive whole number, not '%s'\n", argv[3]);
    return 2;
  }
  std::shared_ptr<const MachineLibrary> libraries[2];
  for (int i = 0; i < 2; ++i) {
    auto loaded = MachineLibrary::load(argv[1 + i]);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
      return 1;
    }
    libraries[i] = loaded.value();
  }
  std::printf("before: %s\nnow:    %s\n", argv[1], argv[2]);

  // About ten seconds of sound: 86 ticks, each glide and retrigger many times over.
  constexpr int32_t kCheckBlocks = 10 * busy_machine::kSampleRate / kHostBlock;
  if (!compare_outputs(libraries[0], libraries[1], kCheckBlocks)) return 1;

  // Rounds of 200 blocks (1.2 s of sound) of each in turn, the one that goes first taking
  // turns; the fastest round of each counts, since other work on a shared machine only
  // ever adds time.
  constexpr int32_t kBlocks = 200;
  std::unique_ptr<Playing> playing[2] = {start_playing(libraries[0]), start_playing(libraries[1])};
  if (!playing[0] || !playing[1]) return 1;
  double best[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
  for (int r = 0; r < rounds; ++r) {
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (r + turn) % 2;
      best[side] = std::min(best[side], time_blocks(*playing[side], kBlocks));
    }
  }
  const double voice_samples = static_cast<double>(kBlocks) * kHostBlock * busy_machine::kVoices;
  std::printf("best of %d rounds of %d blocks, %d voices:\n", rounds, kBlocks,
              busy_machine::kVoices);
  std::printf("  before: %.2f ns per voice-sample\n", best[0] / voice_samples * 1e9);
  std::printf("  now:    %.2f ns per voice-sample\n", best[1] / voice_samples * 1e9);
  std::printf("  now faster by %.2fx\n", best[0] / best[1]);
  return 0;
}
