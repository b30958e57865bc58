// Speed of the 256-point real FFT and of one table build, beside FFTW and the builder it replaced.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fftw3.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "wavesynth/previous_table_builder.h"
#include "wavesynth/real_fft.h"
#include "wavesynth/rebuild_pair.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_kernels.h"
#include "wavesynth/table_store.h"

namespace {

std::vector<float> random_cycle() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-8192.0f, 8192.0f);
  std::vector<float> x(256);
  for (float& v : x) v = value(rng);
  return x;
}

// Other work on the machine only ever adds time, so with repetitions the fastest run is
// the steadiest figure: every benchmark here also reports a "min" aggregate.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void BM_RealFftForward(benchmark::State& state) {
  RealFft fft;
  const std::vector<float> x = random_cycle();
  std::vector<float> spectrum(256);
  for (auto _ : state) {
    fft.forward(x.data(), spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RealFftForward)->ComputeStatistics("min", fastest);

void BM_RealFftInverse(benchmark::State& state) {
  RealFft fft;
  const std::vector<float> spectrum = random_cycle();
  std::vector<float> y(256);
  for (auto _ : state) {
    fft.inverse(spectrum.data(), y.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RealFftInverse)->ComputeStatistics("min", fastest);

// FFTW's planned single-precision real transforms of 256 points: the complex half
// spectrum (r2c), and the halfcomplex layout closest to ours (r2r R2HC).
void run_fftw(benchmark::State& state, fftwf_plan plan, float* in) {
  const std::vector<float> x = random_cycle();
  std::copy(x.begin(), x.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
}

void BM_FftwR2c(benchmark::State& state) {
  float* in = fftwf_alloc_real(256);
  fftwf_complex* out = fftwf_alloc_complex(129);
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(256, in, out, FFTW_MEASURE);
  run_fftw(state, plan, in);
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BM_FftwR2c)->ComputeStatistics("min", fastest);

void BM_FftwR2hc(benchmark::State& state) {
  float* in = fftwf_alloc_real(256);
  float* out = fftwf_alloc_real(256);
  const fftwf_plan plan = fftwf_plan_r2r_1d(256, in, out, FFTW_R2HC, FFTW_MEASURE);
  run_fftw(state, plan, in);
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BM_FftwR2hc)->ComputeStatistics("min", fastest);

void load_snapshot(OscillatorSettings& s, int32_t mode, int32_t shape, int32_t strength,
                   int32_t width, int32_t shift) {
  s.mode = mode;
  s.shape = {shape, shape};
  s.strength = {strength, strength};
  s.width = {width, width};
  s.shift = {shift, shift};
}

// Which value a run of builds moves: each build takes the other of two neighbouring values,
// as a glide does, so no build repeats the last one. kEvery moves all four shape values.
enum class Moving { kShape, kStrength, kShift, kEvery };

// build() alone, into one block, so nothing is released or obtained. A shaped wave runs
// the 127 phase turns; a small shift keeps every level's full work. A moving shape redoes
// the whole build but the tilt's amplitudes; a moving strength the self-lookup and what
// follows it; a moving shift only the levels, after the shaped spectrum; every value moving
// redoes everything.
template <class Builder>
void run_builds(benchmark::State& state, Builder& builder, int32_t shape, Moving moving) {
  OscillatorSettings record;
  WaveTable* block = allocate_wave_table();
  int32_t step = 0;
  for (auto _ : state) {
    step ^= 1;
    const bool every = moving == Moving::kEvery;
    const int32_t moved_shape = moving == Moving::kShape || every ? shape + step : shape;
    const int32_t moved_shift = moving == Moving::kShift || every ? 1000 + step : 1000;
    const int32_t moved_strength = moving == Moving::kStrength || every ? 20000 + step : 20000;
    const int32_t moved_width = every ? 16000 + step : 16000;
    load_snapshot(record, 0, moved_shape, moved_strength, moved_width, moved_shift);
    builder.build(record, *block);
    benchmark::DoNotOptimize(block->samples);
    benchmark::ClobberMemory();
  }
  free_wave_table(block);
}

void BM_TableBuild(benchmark::State& state, int32_t shape, Moving moving) {
  TableBuilder builder;
  run_builds(state, builder, shape, moving);
}
BENCHMARK_CAPTURE(BM_TableBuild, shaped, 12000, Moving::kShape)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuild, unshaped, 0, Moving::kShape)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuild, strength_moving, 12000, Moving::kStrength)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuild, shift_moving, 12000, Moving::kShift)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuild, every_value_moving, 12000, Moving::kEvery)
    ->ComputeStatistics("min", fastest);

// The builder as it stood before its work ran in lanes, beside the present one.
void BM_TableBuildPrevious(benchmark::State& state, int32_t shape, Moving moving) {
  wavesynth_test::PreviousTableBuilder builder;
  run_builds(state, builder, shape, moving);
}
BENCHMARK_CAPTURE(BM_TableBuildPrevious, shaped, 12000, Moving::kShape)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildPrevious, strength_moving, 12000, Moving::kStrength)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildPrevious, shift_moving, 12000, Moving::kShift)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildPrevious, every_value_moving, 12000, Moving::kEvery)
    ->ComputeStatistics("min", fastest);

// The builder on the SSE2 kernels, as the 32-bit builds and CPUs without AVX2 and fused
// multiply-add run it.
void BM_TableBuildSse2(benchmark::State& state, int32_t shape, Moving moving) {
  if (&table_kernels(SimdLevel::kSse2) == &scalar_table_kernels()) {
    state.SkipWithError("this build has no SSE2 kernels");
    return;
  }
  TableBuilder builder(SimdLevel::kSse2);
  run_builds(state, builder, shape, moving);
}
BENCHMARK_CAPTURE(BM_TableBuildSse2, shaped, 12000, Moving::kShape)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildSse2, shift_moving, 12000, Moving::kShift)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildSse2, every_value_moving, 12000, Moving::kEvery)
    ->ComputeStatistics("min", fastest);

// The builder on the plain C++ kernels, as the web build runs it.
void BM_TableBuildScalar(benchmark::State& state, int32_t shape, Moving moving) {
  TableBuilder builder(SimdLevel::kScalar);
  run_builds(state, builder, shape, moving);
}
BENCHMARK_CAPTURE(BM_TableBuildScalar, shift_moving, 12000, Moving::kShift)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_TableBuildScalar, every_value_moving, 12000, Moving::kEvery)
    ->ComputeStatistics("min", fastest);

// The whole rebuild step as render runs it: queue, block, build, install, release.
void BM_RebuildNext(benchmark::State& state) {
  TableStore store;
  TableBuilder builder;
  RebuildPair pair(builder, store);
  OscillatorSettings record;
  load_snapshot(record, 1, 12000, 20000, 16000, 1000);
  for (auto _ : state) {
    pair.append(record);
    pair.rebuild_next();
    benchmark::DoNotOptimize(record.table);
  }
}
BENCHMARK(BM_RebuildNext)->ComputeStatistics("min", fastest);

// Prints as usual and keeps each benchmark's real time, so that ratios can follow. With
// repetitions it keeps the "min" aggregate.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.aggregate_name == "min") {
        times[name] = run.GetAdjustedRealTime();
        fastest_known.insert(name);
      } else if (run.aggregate_name.empty() && !fastest_known.count(name)) {
        times[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void print_ratio(const char* ours, const char* theirs) const {
    const auto a = times.find(ours);
    const auto b = times.find(theirs);
    if (a == times.end() || b == times.end() || b->second <= 0.0) return;
    std::printf("%s / %s = %.2f\n", ours, theirs, a->second / b->second);
  }

 private:
  std::map<std::string, double> times;
  std::set<std::string> fastest_known;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_RealFftForward", "BM_FftwR2c");
  reporter.print_ratio("BM_RealFftForward", "BM_FftwR2hc");
  reporter.print_ratio("BM_RealFftInverse", "BM_FftwR2c");
  reporter.print_ratio("BM_TableBuild/shaped", "BM_TableBuildPrevious/shaped");
  reporter.print_ratio("BM_TableBuild/strength_moving", "BM_TableBuildPrevious/strength_moving");
  reporter.print_ratio("BM_TableBuild/shift_moving", "BM_TableBuildPrevious/shift_moving");
  reporter.print_ratio("BM_TableBuild/every_value_moving",
                       "BM_TableBuildPrevious/every_value_moving");
  reporter.print_ratio("BM_TableBuildSse2/shaped", "BM_TableBuildPrevious/shaped");
  reporter.print_ratio("BM_TableBuildSse2/every_value_moving",
                       "BM_TableBuildPrevious/every_value_moving");
  benchmark::Shutdown();
  return 0;
}
