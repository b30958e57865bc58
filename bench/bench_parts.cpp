// Speed of the voice's parts, each beside the code it replaces: the filters (with their
// coefficients) and envelopes of 16 voices in lanes against each voice's own, in ns per
// voice and sample, and one oscillator against its previous loop and many oscillators at many
// pitches, in ns per sample.
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "envelope_bytes.h"
#include "maths/simd_level.h"
#include "params/envelope_settings.h"
#include "params/filter_settings.h"
#include "previous_oscillator.h"
#include "voice/envelope.h"
#include "voice/envelope_lanes.h"
#include "voice/filter_lanes.h"
#include "voice/multimode_filter.h"
#include "voice/table_oscillator.h"
#include "wavesynth/wave_table.h"

namespace {

constexpr int32_t kVoices = 16;
constexpr int32_t kChunk = 32;
constexpr int32_t kSubBlocks = kChunk / FilterLanes::kSubBlock;
constexpr int32_t kChunksPerRound = 8;  // one host block of 256 samples

void count_voice_samples(benchmark::State& state, int64_t chunks) {
  state.counters["per_voice_sample"] =
      benchmark::Counter(static_cast<double>(chunks * kChunk * kVoices),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A resonant low-pass with key tracking and an envelope that moves every sub-block, so
// the exponential and the tangent are due at every sub-block, as in a filter attack.
struct FilterScene {
  FilterSettings settings;
  std::vector<std::unique_ptr<MultimodeFilter>> filters;
  std::array<std::array<float, kChunk>, kVoices> input{};
  float env = 0.0f;

  explicit FilterScene(bool moving) : moving_(moving) {
    settings.cutoff.current = 0.02;
    settings.emphasis.current = 0.3;
    settings.env_amount.current = 2.0;
    settings.key_track.current = 0.5;
    for (int32_t v = 0; v < kVoices; ++v) {
      filters.push_back(std::make_unique<MultimodeFilter>(settings));
      filters.back()->start_note(110.0 * (1 + v), 44100.0);
      for (int32_t i = 0; i < kChunk; ++i) {
        input[static_cast<size_t>(v)][static_cast<size_t>(i)] =
            static_cast<float>(8000.0 * std::sin(0.05 * (v + 1) * i));
      }
    }
  }

  // The filter envelope at the next sub-block's start.
  float next_env() {
    if (moving_) env = env < 0.999f ? env + 0.0005f : 0.0f;
    return env;
  }

 private:
  bool moving_;
};

void BM_FilterPerVoice(benchmark::State& state) {
  FilterScene scene(true);
  std::array<float, kChunk> block{};
  int64_t chunks = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      const float env = scene.next_env();
      for (int32_t v = 0; v < kVoices; ++v) {
        block = scene.input[static_cast<size_t>(v)];
        for (int32_t k = 0; k < kChunk; k += FilterLanes::kSubBlock) {
          scene.filters[static_cast<size_t>(v)]->process_block(
              block.data() + k, FilterLanes::kSubBlock, env + 0.01f * static_cast<float>(k));
        }
        benchmark::DoNotOptimize(block.data());
      }
    }
    chunks += kChunksPerRound;
  }
  count_voice_samples(state, chunks);
}

// The lanes, each voice's block copied into the interleaved chunk. With coefficients 1
// each voice's coefficients are worked out per sub-block by its own filter as well, with
// 2 in the lanes from every filter's cutoff and memory, as the machine does: a voice's
// filter state and memory go into its lane at the first chunk of a host block and back at
// its end, and the chunks between renew only its cutoff.
void BM_FilterLanes(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  const int64_t coefficients = state.range(1);
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  FilterScene scene(coefficients);
  FilterLanes lanes(level);
  lanes.set_lane_count(kVoices);
  for (int32_t v = 0; v < kVoices; ++v) {
    lanes.load(v, scene.filters[static_cast<size_t>(v)]->state());
    for (int32_t sub = 0; sub < kSubBlocks; ++sub) {
      lanes.set_coefficient(sub, v, scene.filters[static_cast<size_t>(v)]->coefficient(0.0f));
    }
  }
  int64_t chunks = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      const float env = scene.next_env();
      std::array<float, kChunk> env_block{};
      for (int32_t i = 0; i < kChunk; ++i)
        env_block[static_cast<size_t>(i)] = env + 0.01f * static_cast<float>(i);
      for (int32_t v = 0; v < kVoices; ++v) {
        lanes.put(v, scene.input[static_cast<size_t>(v)].data(), kChunk);
        const MultimodeFilter& filter = *scene.filters[static_cast<size_t>(v)];
        if (coefficients == 1) {
          for (int32_t sub = 0; sub < kSubBlocks; ++sub) {
            lanes.set_coefficient(sub, v,
                                  filter.coefficient(env_block[static_cast<size_t>(8 * sub)]));
          }
        } else if (coefficients == 2 && c == 0) {
          lanes.load(v, filter.state());
          lanes.load_cutoff(v, filter, env_block.data());
        } else if (coefficients == 2) {
          lanes.renew_cutoff(v, filter, env_block.data());
        }
      }
      if (coefficients == 2) lanes.work_out_coefficients(kChunk);
      lanes.process(kChunk, scene.settings.emphasis.current, scene.settings.mode);
      benchmark::DoNotOptimize(lanes.samples());
    }
    if (coefficients == 2) {
      for (int32_t v = 0; v < kVoices; ++v) {
        MultimodeFilter& filter = *scene.filters[static_cast<size_t>(v)];
        filter.set_state(lanes.state(v));
        filter.set_coefficient_memory(lanes.coefficient_memory(v));
      }
    }
    chunks += kChunksPerRound;
  }
  count_voice_samples(state, chunks);
}

// Four envelopes per voice in decay and release, moving all the time; now and then a
// voice restarts, so some blocks end an attack inside them.
struct EnvelopeScene {
  std::array<EnvelopeSettings, 4> settings{};
  std::vector<std::unique_ptr<Envelope>> envelopes;
  std::vector<std::array<float, kChunk>> blocks;
  // Which blocks the lanes left holding their envelope's value at rest, as a voice keeps it.
  std::vector<char> resting;
  int32_t round = 0;

  EnvelopeScene() : blocks(4 * kVoices), resting(4 * kVoices) {
    const uint8_t bytes[4][4] = {
        {10, 80, 90, 70}, {20, 70, 60, 60}, {5, 90, 30, 80}, {127, 100, 40, 50}};
    for (int32_t k = 0; k < 4; ++k)
      voice_test::apply_envelope_bytes(settings[static_cast<size_t>(k)], bytes[k], 44100.0);
    for (int32_t e = 0; e < 4 * kVoices; ++e) {
      envelopes.push_back(std::make_unique<Envelope>(settings[static_cast<size_t>(e % 4)]));
      envelopes.back()->start();
    }
  }

  void events() {
    ++round;
    const auto k = static_cast<size_t>(round % (4 * kVoices));
    Envelope& e = *envelopes[k];
    resting[k] = 0;
    if (round % 3 == 0) {
      e.release();
    } else {
      e.start();
    }
  }
};

void BM_EnvelopesPerVoice(benchmark::State& state) {
  EnvelopeScene scene;
  int64_t chunks = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      scene.events();
      for (size_t e = 0; e < scene.envelopes.size(); ++e) {
        benchmark::DoNotOptimize(scene.envelopes[e]->render_block(scene.blocks[e].data(), kChunk));
      }
    }
    chunks += kChunksPerRound;
  }
  count_voice_samples(state, chunks);
}

void BM_EnvelopeLanes(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  EnvelopeScene scene;
  EnvelopeLanes lanes(level);
  int64_t chunks = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      scene.events();
      lanes.begin(kChunk);
      for (size_t e = 0; e < scene.envelopes.size(); ++e) {
        Envelope& env = *scene.envelopes[e];
        if (scene.resting[e] && lanes.keep_resting(env)) continue;
        const EnvelopeLanes::Taken taken = lanes.add(env, scene.blocks[e].data());
        scene.resting[e] = taken == EnvelopeLanes::Taken::kResting;
        if (taken == EnvelopeLanes::Taken::kNo) {
          benchmark::DoNotOptimize(env.render_block(scene.blocks[e].data(), kChunk));
        }
      }
      lanes.render();
      benchmark::DoNotOptimize(scene.blocks.data());
    }
    chunks += kChunksPerRound;
  }
  count_voice_samples(state, chunks);
}

// A table of two partials per level.
WaveTable two_partials() {
  WaveTable table{};
  for (int level = 0; level < kTableLevels; ++level) {
    const int n = kTableSlots >> level;
    for (int i = 0; i < n; ++i) {
      const double x = 6.283185307179586 * i / n;
      table.level(level)[i] =
          static_cast<int16_t>(8000.0 * std::sin(x) + 3000.0 * std::sin(5.0 * x));
    }
  }
  return table;
}

void count_samples(benchmark::State& state, int64_t samples) {
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One oscillator at 110, 440 and 1760 Hz at 44100 Hz, in blocks of 32.
template <class Oscillator, class... Kernels>
void run_oscillator(benchmark::State& state, const Kernels&... kernels) {
  WaveTable table = two_partials();
  OscillatorSettings settings;
  settings.table = &table;
  Oscillator osc(settings, kernels...);
  osc.set_frequency(static_cast<double>(state.range(0)));
  std::array<float, kChunk> out{};
  int64_t samples = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      osc.render_block(out.data(), kChunk);
      benchmark::DoNotOptimize(out.data());
    }
    samples += kChunksPerRound * kChunk;
  }
  count_samples(state, samples);
}

void BM_OscillatorPrevious(benchmark::State& state) {
  run_oscillator<voice_test::PreviousOscillator>(state);
}
void BM_Oscillator(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(1));
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  run_oscillator<TableOscillator>(state, lane_kernels(level));
}

// 48 oscillators, as many as 16 voices play, at pitches spread over five octaves, a block
// of each in turn: where and how often an oscillator steps differs from one to the next,
// as in the machine, so the pattern of steps is much harder to foresee than one
// oscillator's alone.
void BM_Oscillators(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!simd_level_available(level)) {
    state.SkipWithError("level not available");
    return;
  }
  WaveTable table = two_partials();
  OscillatorSettings settings;
  settings.table = &table;
  constexpr int kOscillators = 3 * kVoices;
  std::vector<std::unique_ptr<TableOscillator>> oscillators;
  for (int k = 0; k < kOscillators; ++k) {
    oscillators.push_back(std::make_unique<TableOscillator>(settings, lane_kernels(level)));
    // Semitones 0 .. 47 over 65 Hz in a shuffled order, each a little detuned.
    const int semitone = k * 7 % kOscillators;
    oscillators.back()->set_frequency(65.0 * std::pow(2.0, semitone / 12.0) * (1.0 + 0.003 * k));
  }
  std::array<float, kChunk> out{};
  int64_t samples = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChunksPerRound; ++c) {
      for (const auto& osc : oscillators) {
        osc->render_block(out.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
      }
    }
    samples += kChunksPerRound * kChunk * kOscillators;
  }
  count_samples(state, samples);
}

constexpr int64_t kScalar = static_cast<int64_t>(SimdLevel::kScalar);
constexpr int64_t kSse2 = static_cast<int64_t>(SimdLevel::kSse2);
constexpr int64_t kAvx2 = static_cast<int64_t>(SimdLevel::kAvx2);

BENCHMARK(BM_OscillatorPrevious)->ArgName("hz")->Arg(110)->Arg(440)->Arg(1760);
BENCHMARK(BM_Oscillator)
    ->ArgNames({"hz", "level"})
    ->ArgsProduct({{110, 440, 1760}, {kScalar, kSse2, kAvx2}});
BENCHMARK(BM_Oscillators)->ArgName("level")->Arg(kScalar)->Arg(kSse2)->Arg(kAvx2);
BENCHMARK(BM_FilterPerVoice);
BENCHMARK(BM_FilterLanes)
    ->ArgNames({"level", "coefficients"})
    ->Args({kScalar, 0})
    ->Args({kSse2, 0})
    ->Args({kAvx2, 0})
    ->Args({kScalar, 1})
    ->Args({kSse2, 1})
    ->Args({kAvx2, 1})
    ->Args({kScalar, 2})
    ->Args({kSse2, 2})
    ->Args({kAvx2, 2});
BENCHMARK(BM_EnvelopesPerVoice);
BENCHMARK(BM_EnvelopeLanes)->ArgName("level")->Arg(kScalar)->Arg(kSse2)->Arg(kAvx2);

}  // namespace

BENCHMARK_MAIN();
