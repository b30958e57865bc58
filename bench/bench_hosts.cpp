// Cost of what our host adds around the machine: the settling before the music, the DC
// high-pass and the output gain, each beside the 16-voice render they go with.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/machine_library.h"
#include "host/song_player.h"
#include "host/song_text.h"
#include "playback/dc_blocker.h"

namespace {

constexpr int32_t kSampleRate = 44100;

// A benchmark without its library or songs has nothing to measure: it says why and stops.
template <typename T>
T or_stop(Outcome<T> outcome) {
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().text().c_str());
    std::exit(1);
  }
  return std::move(outcome.value());
}

const std::shared_ptr<const MachineLibrary>& library() {
  static const std::shared_ptr<const MachineLibrary> loaded =
      or_stop(MachineLibrary::load(ZU_TESSLO_LIBRARY));
  return loaded;
}

Song parse(const std::string& text) {
  return or_stop(parse_song_text(text, "bench", library()->layout()));
}

// Sixteen voices held for ten minutes, both slots and the double oscillator sounding, a
// resonant pulse through the filter envelope, and the shape values moving every few ticks
// so that tables are rebuilt while it plays.
Song busy_song() {
  std::string notes;
  const char* names[] = {"C-2", "G-2", "C-3", "E-3", "G-3", "Bb3", "C-4", "D-4",
                         "E-4", "G-4", "A-4", "C-5", "E-5", "G-5", "Bb5", "C-6"};
  for (int t = 0; t < 16; ++t) notes += std::string(t > 0 ? " | " : "") + names[t] + " v100";
  std::string empty;
  for (int t = 1; t < 16; ++t) empty += " |";
  std::string text =
      "tempo 120\nticks-per-beat 4\ntracks 16\n"
      "set Osc2Mix=20000 Osc2Double=20000 Osc2DblPitch=17000 Osc1Mode=1 "
      "Filter1Emph=24000 Filter1Envelope=28000 Sustain=100\npattern a\n" +
      notes + " | Osc1Shape=0 Osc2Shift=4000\n";
  for (int row = 1; row < 16; ++row) {
    text += empty + (row % 4 == 0 ? " | Osc1Shape=" + std::to_string(row * 2000) : std::string()) +
            "\n";
  }
  return parse(text + "end\nsequence a x300\n");
}

// Every shape value of both oscillators across its whole range: the longest settling there is.
Song far_from_defaults() {
  return parse(
      "tempo 120\nticks-per-beat 4\ntracks 1\n"
      "set Osc1Shape=32767 Osc1Strength=32767 Osc1Width=0 Osc1Shift=32767 Osc2Mode=1\n"
      "set Osc2Shape=32767 Osc2Strength=32767 Osc2Width=0 Osc2Shift=32767 Filter1Cut=0\n"
      "pattern a\nA-4\nend\nsequence a\n");
}

void render_busy(benchmark::State& state, bool remove_dc) {
  const Song song = busy_song();
  PlaySettings settings;
  settings.sample_rate = kSampleRate;
  settings.remove_dc = remove_dc;
  auto player = or_stop(SongPlayer::open(library(), song, settings));
  std::vector<float> out(SongPlayer::kMaxRenderSamples);
  int64_t samples = 0;
  for (auto _ : state) {
    const int32_t n = player->render_block(out.data());
    benchmark::DoNotOptimize(out.data());
    samples += n;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / kSampleRate, benchmark::Counter::kIsRate);
}

// The 16-voice song through our host, without and with the high-pass.
void SixteenVoicesRaw(benchmark::State& state) { render_busy(state, false); }
BENCHMARK(SixteenVoicesRaw);
void SixteenVoicesWithDcFilter(benchmark::State& state) { render_busy(state, true); }
BENCHMARK(SixteenVoicesWithDcFilter);

// The high-pass alone on one render call of 256 samples.
void DcFilterOnly(benchmark::State& state) {
  DcBlocker filter(kSampleRate);
  std::vector<float> block(SongPlayer::kMaxRenderSamples, 0.25f);
  for (auto _ : state) {
    filter.process(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(DcFilterOnly);

// Opening a song: making the machine and settling the first tick's values, for the
// defaults and for the longest settling.
void open_song(benchmark::State& state, const Song& song) {
  PlaySettings settings;
  settings.sample_rate = kSampleRate;
  for (auto _ : state) {
    auto player = SongPlayer::open(library(), song, settings);
    benchmark::DoNotOptimize(player);
  }
}
void OpenAtDefaults(benchmark::State& state) {
  open_song(state,
            parse("tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nA-4\nend\nsequence a\n"));
}
BENCHMARK(OpenAtDefaults)->Unit(benchmark::kMillisecond);
void OpenFarFromDefaults(benchmark::State& state) { open_song(state, far_from_defaults()); }
BENCHMARK(OpenFarFromDefaults)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
