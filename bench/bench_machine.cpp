// Cost of the whole machine: 16 sounding voices with every feature on, and 16 silent ones;
// the voices in lanes beside each voice alone, in the same run.
#include <benchmark/benchmark.h>

#include "params/param_index.h"
#include "plugin/machine_driver.h"

namespace {

constexpr int32_t kSampleRate = 44100;
constexpr int32_t kHostBlock = 256;
constexpr int32_t kBlocksPerTick = 20;  // about 116 ms ticks

// Every voice plays both slots, slot 2's double oscillator is on, the filter envelope
// moves, and both oscillators' shape values glide back and forth so that a table is
// built in every render call.
void setup_busy(MachineDriver& driver) {
  driver.start(16);
  driver.set(kOsc2Mix, 20000);
  driver.set(kOsc2Double, 20000);
  driver.set(kOsc2DblPitch, 17000);
  driver.set(kOsc2DblPitchLin, 18000);
  driver.set(kOsc2Mode, 1);
  driver.set(kFilter1Emph, 24000);
  driver.set(kFilter1Envelope, 28000);
  driver.set(kFilterDecay, 70);
  driver.set(kFilterSustain, 20);
  driver.set(kSustain, 100);
  for (int32_t t = 0; t < 16; ++t) driver.note(t, static_cast<uint8_t>(0x31 + 16 * (t % 5) + t % 12), 128);
  driver.tick();
}

void glide_and_retrigger(MachineDriver& driver, int tick) {
  const int32_t shape = tick % 2 == 0 ? 32767 : 0;
  driver.set(kOsc1Shape, shape);
  driver.set(kOsc2Shape, 32767 - shape);
  driver.set(kOsc1Strength, shape / 2);
  driver.set(kOsc2Shift, shape / 3);
  // Retrigger a few voices so the filter envelopes keep moving.
  for (int32_t t = tick % 4; t < 16; t += 4) driver.note(t, static_cast<uint8_t>(0x41 + t % 12), 128);
  driver.tick();
}

void report_realtime(benchmark::State& state, int64_t samples) {
  // Seconds of audio per second of work: how many times faster than real time.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / kSampleRate, benchmark::Counter::kIsRate);
  state.counters["ns_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(samples) * 16, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SixteenSoundingVoices(benchmark::State& state) {
  MachineDriver driver(kSampleRate, kHostBlock * kBlocksPerTick);
  driver.view().set_voices_in_lanes(state.range(0) != 0);
  setup_busy(driver);
  float out[kHostBlock];
  int64_t samples = 0;
  int block = 0;
  int tick = 0;
  for (auto _ : state) {
    if (++block == kBlocksPerTick) {
      block = 0;
      glide_and_retrigger(driver, ++tick);
    }
    benchmark::DoNotOptimize(driver.render(out, kHostBlock));
    samples += kHostBlock;
  }
  report_realtime(state, samples);
}
BENCHMARK(SixteenSoundingVoices)->ArgName("lanes")->Arg(0)->Arg(1);

void SixteenSilentVoices(benchmark::State& state) {
  MachineDriver driver(kSampleRate, kHostBlock * kBlocksPerTick);
  driver.view().set_voices_in_lanes(state.range(0) != 0);
  driver.start(16);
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
