// Speed of one voice: silent, one oscillator slot, and the full chain, per output sample;
// and the two slots' mix alone.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <utility>
#include <vector>

#include "params/parameters.h"
#include "params/settings_bank.h"
#include "voice/slot_mix.h"
#include "voice/voice.h"
#include "wavesynth/wave_table.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kCallSamples = 256;  // one host render call, in chunks of 32
constexpr int32_t kNoteA4 = 0x5A;

enum class Load { kSilent, kOneSlot, kFullChain };

// A plain ramp at each level's resolution; its spectrum does not matter to the speed.
void fill_ramp(WaveTable& table) {
  for (int level = 0; level < kTableLevels; ++level) {
    const int n = kTableSlots >> level;
    for (int i = 0; i < n; ++i) {
      table.level(level)[i] = static_cast<int16_t>((i * 2 - n) * (8192 / n));
    }
  }
}

void run_voice(benchmark::State& state, Load load) {
  WaveTable table{};
  fill_ramp(table);
  SettingsBank bank;
  bank.osc1_settings.phase_scale = bank.osc2_settings.phase_scale = 4294967296.0 / kRate;
  bank.osc1_settings.table = &table;
  bank.osc2_settings.table = &table;
  // A long filter attack: the cutoff keeps moving.
  const std::pair<int32_t, int32_t> values[] = {
      {kAttack, 0},         {kDecay, 64},        {kSustain, 100},      {kRelease, 64},
      {kOsc1Attack, 10},    {kOsc1Decay, 50},    {kOsc1Sustain, 90},   {kOsc1Release, 40},
      {kOsc2Attack, 10},    {kOsc2Decay, 50},    {kOsc2Sustain, 90},   {kOsc2Release, 40},
      {kFilterAttack, 127}, {kFilterDecay, 127}, {kFilterSustain, 30}, {kFilterRelease, 64}};
  for (const auto& [index, raw] : values) decode_value(parameter(index), bank, raw, kRate);
  bank.filter_settings.cutoff.current = 0.05;
  bank.filter_settings.emphasis.current = 0.4;
  bank.filter_settings.env_amount.current = 2.0;
  bank.filter_settings.key_track.current = 0.5;
  if (load != Load::kSilent) bank.osc1_settings.mix.current = 0.7;
  if (load == Load::kFullChain) {
    bank.osc2_settings.mix.current = 0.5;
    bank.osc2_settings.pitch.current = 0.55;
    bank.osc2_settings.double_level.current = 0.6;
    bank.osc2_settings.double_pitch.current = 0.52;
    bank.osc2_settings.double_pitch_lin.current = 1.5;
  }

  Voice voice(bank);
  if (load != Load::kSilent) voice.schedule_trigger(kNoteA4, 128, 0, 1000, kRate);
  std::vector<float> out(kCallSamples);
  int64_t samples = 0;
  int32_t calls = 0;
  for (auto _ : state) {
    // A fresh note every 64 calls keeps the filter envelope in its attack.
    if (load == Load::kFullChain && ++calls % 64 == 0) {
      voice.schedule_trigger(kNoteA4, 255, 0, 1000, kRate);
    }
    voice.update_frequencies();
    for (int32_t p = 0; p < kCallSamples; p += kChunkSize) {
      benchmark::DoNotOptimize(voice.render_chunk(out.data() + p, kChunkSize));
    }
    benchmark::ClobberMemory();
    samples += kCallSamples;
  }
  // Elapsed time over samples: time per output sample (shown with its SI prefix, n for ns).
  state.counters["time_per_sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One chunk of both slots mixed at levels as a glide leaves them, in place as the voice
// mixes, per sample.
void BM_SlotMix(benchmark::State& state) {
  float first[kChunkSize];
  float first_env[kChunkSize];
  float second[kChunkSize];
  float second_env[kChunkSize];
  for (int32_t i = 0; i < kChunkSize; ++i) {
    first[i] = static_cast<float>(1000 - 61 * i);
    second[i] = static_cast<float>(37 * i - 500);
    first_env[i] = 0.3f + 0.01f * static_cast<float>(i);
    second_env[i] = 0.7f - 0.003f * static_cast<float>(i);
  }
  const double mix1 = 0.6103515624999998;
  const double mix2 = 0.37673950195312506;
  int64_t samples = 0;
  for (auto _ : state) {
    mix_both_slots(first, first_env, second, second_env, mix1, mix2, first, kChunkSize);
    benchmark::DoNotOptimize(first);
    benchmark::ClobberMemory();
    samples += kChunkSize;
  }
  state.counters["time_per_sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceSilent(benchmark::State& state) { run_voice(state, Load::kSilent); }
void BM_VoiceOneSlot(benchmark::State& state) { run_voice(state, Load::kOneSlot); }
void BM_VoiceFullChain(benchmark::State& state) { run_voice(state, Load::kFullChain); }

BENCHMARK(BM_VoiceSilent);
BENCHMARK(BM_VoiceOneSlot);
BENCHMARK(BM_VoiceFullChain);
BENCHMARK(BM_SlotMix);

}  // namespace

BENCHMARK_MAIN();
