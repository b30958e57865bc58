// Cost of the whole machine: 16 sounding voices with every feature on, and 16 silent ones;
// the voices in lanes beside each voice alone, in the same run.
#include <benchmark/benchmark.h>

#include "busy_machine.h"
#include "plugin/machine_driver.h"

namespace {

using busy_machine::kHostBlock;
using busy_machine::kSampleRate;

void report_realtime(benchmark::State& state, int64_t samples) {
  // Seconds of audio per second of work: how many times faster than real time.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / kSampleRate, benchmark::Counter::kIsRate);
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(static_cast<double>(samples) * busy_machine::kVoices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SixteenSoundingVoices(benchmark::State& state) {
  busy_machine::Session session(state.range(0) != 0);
  int64_t samples = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.render_block());
    samples += kHostBlock;
  }
  report_realtime(state, samples);
}
BENCHMARK(SixteenSoundingVoices)->ArgName("lanes")->Arg(0)->Arg(1);

void SixteenSilentVoices(benchmark::State& state) {
  MachineDriver driver(kSampleRate, kHostBlock * busy_machine::kBlocksPerTick);
  driver.view().set_voices_in_lanes(state.range(0) != 0);
  driver.start(busy_machine::kVoices);
  driver.tick();
  float out[kHostBlock];
  int64_t samples = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(driver.render(out, kHostBlock));
    samples += kHostBlock;
  }
  report_realtime(state, samples);
}
BENCHMARK(SixteenSilentVoices)->ArgName("lanes")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
