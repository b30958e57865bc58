// Soak: hours of 16-voice audio under random automation, watching heap, samples and cost.
//
//   zu_soak [--seconds N] [--seed S] [--rate HZ]
//
// Renders N seconds of audio (an hour by default) as fast as it can, with a seeded and so
// reproducible stream of notes, parameter changes, stops and host block sizes. Reports the
// heap in use at the start and the end, non-finite and subnormal samples, the peak level,
// and the cost per sample of the first and the last minute. Exits 1 when a sample is not
// finite or subnormal, the table store or the rebuild queue outgrows its bound, or the heap
// in use at the end differs from the start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/machine_test_view.h"
#include "plugin/parameter_table.h"
#include "support/counting_heap.h"

namespace {

constexpr int32_t kLargestBlock = 4096;
constexpr int32_t kTableStoreBound = 3;  // one block per oscillator, one more during a build
constexpr int32_t kQueueBound = 2;       // each oscillator record waits at most once
// The filter bounds its states to +-10 filter units, +-655360 table units, at the end of
// every block; with the sustain byte at 128 the amplitude envelope reaches 128/127. Sixteen
// voices at that level are this loud; within a block the filter may go further.
constexpr double kClampedAmplitude = 16.0 * 655360.0 * 128.0 / 127.0;

struct Options {
  double seconds = 3600.0;
  uint64_t seed = 1;
  int32_t sample_rate = 44100;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--seconds") {
      options.seconds = std::atof(value);
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
    } else if (arg == "--rate") {
      options.sample_rate = std::atoi(value);
    } else {
      return false;
    }
  }
  return options.seconds > 0.0 && options.sample_rate >= 8000 && options.sample_rate <= 768000;
}

// A reproducible random stream: the raw engine output is fixed by the standard, the
// library's distributions are not, so numbers are drawn from it by modulo.
class Dice {
 public:
  explicit Dice(uint64_t seed) : engine_(seed) {}
  int32_t below(int32_t n) { return static_cast<int32_t>(engine_() % static_cast<uint64_t>(n)); }
  int32_t between(int32_t lo, int32_t hi) { return lo + below(hi - lo + 1); }
  bool chance(int32_t per_thousand) { return below(1000) < per_thousand; }

 private:
  std::mt19937_64 engine_;
};

void write_global(MachineBase& machine, int32_t index, int32_t value) {
  write_field(parameter(index), machine.global_values + param_offset(index), value);
}

// One tick's worth of host writes: a few parameters move, tracks get notes and note ends.
void write_tick(MachineBase& machine, Dice& dice) {
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    const ParameterInfo& p = kParameters[i];
    write_global(machine, i, dice.chance(60) ? dice.between(p.min_value, p.max_value) : p.no_value);
  }
  for (int32_t t = 0; t < kMaxTracks; ++t) {
    uint8_t* row = machine.track_values + kTrackParamsSize * static_cast<std::size_t>(t);
    row[0] = 0;
    row[1] = 255;
    row[2] = 0;
    if (dice.chance(300)) {
      row[0] = static_cast<uint8_t>(dice.between(0, 9) << 4 | dice.between(1, 12));
      row[1] = dice.chance(200) ? 255 : static_cast<uint8_t>(dice.between(0, 128));
      row[2] = static_cast<uint8_t>(dice.between(0, 127));
    } else if (dice.chance(80)) {
      row[0] = 255;
    }
  }
}

// The cost of one minute of audio. The random automation changes how many voices sound,
// so the cost is also given per sounding voice and sample.
struct Minute {
  double nanoseconds = 0.0;
  long long samples = 0;
  long long voice_samples = 0;
  double per_sample() const {
    return samples > 0 ? nanoseconds / static_cast<double>(samples) : 0.0;
  }
  double per_voice_sample() const {
    return voice_samples > 0 ? nanoseconds / static_cast<double>(voice_samples) : 0.0;
  }
};

// Voices whose amplitude envelope has not finished: those that cost more than a return.
int32_t sounding_voices(const MachineTestView& machine) {
  int32_t n = 0;
  for (int32_t track = 0; track < kMaxTracks; ++track) {
    const Envelope& env = machine.voice(track).amp_env();
    if (env.stage() == Envelope::kAttack || env.value() >= Envelope::kSilenceThreshold) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: zu_soak [--seconds N] [--seed S] [--rate HZ (8000..768000)]\n");
    return 2;
  }
  Dice dice(options.seed);
  TimingInfo timing{0, 0, options.sample_rate, options.sample_rate / 8};
  MachineBase* machine = CreateMachine();
  if (machine == nullptr) {
    std::fprintf(stderr, "no memory for a machine\n");
    return 1;
  }
  const MachineTestView inside(*static_cast<Machine*>(machine));
  machine->timing = &timing;
  machine->set_track_count(kMaxTracks);
  machine->initialise(0);
  for (int32_t i = 0; i < kGlobalParamCount; ++i)
    write_global(*machine, i, kParameters[i].default_value);
  std::vector<float> out(kLargestBlock);

  const long long total = static_cast<long long>(options.seconds * options.sample_rate);
  const long long minute_samples = 60LL * options.sample_rate;
  // Whole minutes of audio; a part minute at the end counts with the last one.
  const long long minute_count = std::max(1LL, total / minute_samples);
  std::vector<Minute> minutes(static_cast<std::size_t>(minute_count));
  const long long heap_start = heap_counts.live_bytes;
  const long long blocks_start = heap_counts.live_blocks;
  long long non_finite = 0, subnormal = 0, store_overflows = 0, queue_overflows = 0,
            beyond_clamp = 0;
  int32_t most_tables = 0, most_waiting = 0;
  float peak = 0.0f;
  long long done = 0, ticks = 0, sounding_blocks = 0;
  using Clock = std::chrono::steady_clock;
  const auto run_start = Clock::now();

  while (done < total) {
    if (dice.chance(2))
      timing.samples_per_tick = dice.between(options.sample_rate / 40, options.sample_rate / 2);
    machine->tick();
    ++ticks;
    write_tick(*machine, dice);  // the next tick's values, written between ticks as the host does
    if (dice.chance(3)) machine->stop();
    machine->describe_value(static_cast<uint32_t>(dice.below(kParamCount)), dice.below(65536));
    long long tick_left = std::min<long long>(timing.samples_per_tick, total - done);
    while (tick_left > 0) {
      // Host blocks mostly of a few hundred samples, sometimes one sample or the largest.
      int32_t block = dice.chance(900) ? dice.between(64, 1024) : dice.between(1, kLargestBlock);
      block = static_cast<int32_t>(std::min<long long>(block, tick_left));
      const auto start = Clock::now();
      const bool sounded = machine->render(out.data(), block, 0);
      const auto stop = Clock::now();
      Minute& minute =
          minutes[static_cast<std::size_t>(std::min(done / minute_samples, minute_count - 1))];
      minute.nanoseconds += static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
      minute.samples += block;
      minute.voice_samples += static_cast<long long>(block) * sounding_voices(inside);
      if (sounded) ++sounding_blocks;
      for (int32_t i = 0; i < block; ++i) {
        const float s = out[static_cast<std::size_t>(i)];
        if (!std::isfinite(s)) {
          ++non_finite;
        } else {
          if (std::fpclassify(s) == FP_SUBNORMAL) ++subnormal;
          peak = std::max(peak, std::fabs(s));
          if (std::fabs(s) > kClampedAmplitude) ++beyond_clamp;
        }
      }
      const int32_t tables = inside.table_store().size();
      const int32_t waiting = inside.rebuild_queue().size();
      most_tables = std::max(most_tables, tables);
      most_waiting = std::max(most_waiting, waiting);
      if (tables > kTableStoreBound) ++store_overflows;
      if (waiting > kQueueBound) ++queue_overflows;
      done += block;
      tick_left -= block;
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - run_start).count();
  const long long heap_end = heap_counts.live_bytes;
  const long long blocks_end = heap_counts.live_blocks;
  machine->destroy(1);

  const Minute& first = minutes.front();
  const Minute& last = minutes.back();
  const double ratio = first.per_sample() > 0.0 ? last.per_sample() / first.per_sample() : 0.0;
  std::printf("audio            %.0f s at %d Hz, 16 tracks, seed %llu: %lld samples, %lld ticks\n",
              static_cast<double>(done) / options.sample_rate, options.sample_rate,
              static_cast<unsigned long long>(options.seed), done, ticks);
  std::printf("wall time        %.1f s (%.0fx real time)\n", wall,
              static_cast<double>(done) / options.sample_rate / wall);
  std::printf(
      "heap in use      start %lld bytes in %lld blocks, end %lld bytes in %lld blocks, peak %lld "
      "bytes\n",
      heap_start, blocks_start, heap_end, blocks_end, heap_counts.peak_bytes);
  std::printf("table store      at most %d blocks (bound %d), %lld calls above it\n", most_tables,
              kTableStoreBound, store_overflows);
  std::printf("rebuild queue    at most %d entries (bound %d), %lld calls above it\n", most_waiting,
              kQueueBound, queue_overflows);
  std::printf("samples          %lld not finite, %lld subnormal, peak %.1f, %lld sounding blocks\n",
              non_finite, subnormal, static_cast<double>(peak), sounding_blocks);
  std::printf("                 %lld samples louder than 16 voices at the filter's clamp (%.0f)\n",
              beyond_clamp, kClampedAmplitude);
  std::printf("cost per sample  first minute %.2f ns, last minute %.2f ns, ratio last/first %.3f\n",
              first.per_sample(), last.per_sample(), ratio);
  const double voice_ratio =
      first.per_voice_sample() > 0.0 ? last.per_voice_sample() / first.per_voice_sample() : 0.0;
  std::printf("per voice        first minute %.2f ns, last minute %.2f ns, ratio last/first %.3f\n",
              first.per_voice_sample(), last.per_voice_sample(), voice_ratio);
  double fastest = first.per_sample(), slowest = first.per_sample();
  for (const Minute& m : minutes) {
    fastest = std::min(fastest, m.per_sample());
    slowest = std::max(slowest, m.per_sample());
  }
  std::printf("                 fastest minute %.2f ns, slowest minute %.2f ns, over %zu minutes\n",
              fastest, slowest, minutes.size());

  const bool failed = non_finite != 0 || subnormal != 0 || store_overflows != 0 ||
                      queue_overflows != 0 || heap_end != heap_start || blocks_end != blocks_start;
  std::printf("%s\n", failed ? "SOAK FAILED" : "soak passed");
  return failed ? 1 : 0;
}
