// The render pass with the voices' envelopes and filters in lanes against each voice alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "maths/simd_level.h"
#include "params/param_index.h"
#include "plugin/machine_driver.h"
#include "voice/lane_test_support.h"
#include "voice/mutant_lane_kernels.h"

namespace {

using lane_test::bits;
using lane_test::Random;

// Render lengths that, with the calls' own random ones, end a call on every chunk length.
constexpr int32_t kCounts[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12, 13,
                               14, 15, 16, 17, 18, 19, 20, 21, 22, 23,  24,  25, 26,
                               27, 28, 29, 30, 31, 32, 33, 64, 70, 128, 256, 0,  300};

// A value for a global parameter: anywhere in its range, or one of its ends or default.
int32_t any_value(Random& rng, const ParameterInfo& info) {
  switch (rng.below(6)) {
    case 0: return info.min_value;
    case 1: return info.max_value;
    case 2: return info.default_value;
    default: return info.min_value + rng.below(info.max_value - info.min_value + 1);
  }
}

// A playable note byte: octave 0..9, semitone 1..12, at most the highest note.
uint8_t any_note(Random& rng) {
  const int32_t note = rng.below(10) << 4 | (1 + rng.below(12));
  return static_cast<uint8_t>(note > 156 ? 156 : note);
}

// What a session's render calls wrote and answered, all concatenated, and the state
// every voice was left in after each call.
struct Heard {
  std::vector<float> samples;
  std::vector<uint8_t> answers;
  std::vector<uint64_t> states;
  int64_t sounding_calls = 0;
  int64_t silent_calls = 0;
};

// The parts of a voice's state that the lanes move: filter states, envelopes and the
// oscillators' phases, as bit patterns.
void add_state(const Voice& voice, std::vector<uint64_t>& states) {
  const MultimodeFilter::State f = voice.filter().state();
  states.insert(states.end(), {bits(f.prev_input), bits(f.band), bits(f.low)});
  for (const Envelope* env :
       {&voice.amp_env(), &voice.osc1_env(), &voice.osc2_env(), &voice.filter_env()}) {
    states.push_back(uint64_t{bits(env->value())} << 32 | static_cast<uint32_t>(env->stage()));
  }
  for (const OscillatorPair* pair : {&voice.osc1(), &voice.osc2()}) {
    states.push_back(uint64_t{pair->main_osc().phase()} << 32 | pair->double_osc().phase());
  }
  states.push_back(static_cast<uint32_t>(voice.countdown()));
}

// How one machine renders: its voices alone, or in lanes through some kernels.
struct RenderPath {
  bool lanes;
  SimdLevel level;
  const LaneKernels* kernels;  // in place of the level's, when set
};

// One session of host calls from a seed: every track count comes round with the seeds;
// notes, note ends and velocities with delays on every track, ticks of every length
// against the chunks, parameter changes anywhere in their ranges (glides, mode changes,
// resonance up to self-oscillation, mixes and sustains of 0, cutoffs at their ends),
// changes of track count, stops and sample rates from 8 to 96 kHz.
Heard play_session(uint64_t seed, const RenderPath& path, int32_t ticks) {
  Random rng(seed);
  const int32_t rates[] = {44100, 48000, 96000, 22050, 8000};
  const int32_t tick_lengths[] = {5512, 1000, 300, 64, 37};
  MachineDriver driver(rates[rng.below(5)], tick_lengths[rng.below(5)]);
  const MachineTestView view = driver.view();
  view.set_voices_in_lanes(path.lanes);
  if (path.kernels != nullptr) {
    view.use_lane_kernels(*path.kernels);
  } else {
    view.use_lane_kernels(path.level);
  }
  int32_t tracks = static_cast<int32_t>(seed % (kMaxTracks + 1));
  driver.start(tracks);

  Heard heard;
  std::vector<float> out(320);
  int32_t call = 0;
  for (int32_t t = 0; t < ticks; ++t) {
    const int32_t change = rng.below(100);
    for (int32_t p = 0; p < kGlobalParamCount; ++p) {
      if (rng.below(100) < change / 4) driver.set(p, any_value(rng, kParameters[p]));
    }
    // Now and then a scene the random values seldom reach.
    switch (rng.below(12)) {
      case 0: driver.set(kFilter1Emph, 32767); break;  // self-oscillation
      case 1:
        driver.set(kOsc1Mix, 0);
        driver.set(kOsc2Mix, 0);
        break;
      case 2:
        driver.set(kSustain, 0);
        driver.set(kDecay, 0);
        break;  // the voices fall silent
      case 3:
        driver.set(kOsc1Mode, t % 2);
        driver.set(kOsc2Mode, 1 - t % 2);
        break;
      case 4:
        driver.set(kAttack, 0);
        driver.set(kRelease, 0);
        break;
      default: break;
    }
    for (int32_t track = 0; track < kMaxTracks; ++track) {
      if (!rng.chance(40)) continue;
      const uint8_t note = rng.chance(25) ? uint8_t{255} : any_note(rng);
      const auto velocity = static_cast<uint8_t>(rng.chance(20) ? 255 : rng.below(129));
      const auto delay = static_cast<uint8_t>(rng.chance(10) ? 255 : rng.below(128));
      driver.note(track, note, velocity, delay);
    }
    driver.tick();
    if (rng.chance(5)) {
      tracks = rng.below(kMaxTracks + 1);
      driver.base->set_track_count(tracks);
    }
    if (rng.chance(3)) driver.base->stop();
    for (int32_t r = rng.below(4); r >= 0; --r) {
      const int32_t count = rng.chance(50) ? kCounts[call % std::size(kCounts)] : rng.below(300);
      ++call;
      const bool answer = driver.render(out.data(), count);
      heard.samples.insert(heard.samples.end(), out.begin(), out.begin() + count);
      heard.answers.push_back(answer ? 1 : 0);
      (answer ? heard.sounding_calls : heard.silent_calls) += 1;
      for (int32_t track = 0; track < kMaxTracks; ++track)
        add_state(view.voice(track), heard.states);
    }
  }
  return heard;
}

// Where two renders first part, or "" when every answer, sample and (unless left out)
// voice state agrees to the bit.
std::string first_difference(const Heard& got, const Heard& want, bool states = true) {
  if (got.answers != want.answers) return "the render calls answer differently";
  if (got.samples.size() != want.samples.size()) return "different lengths";
  if (got.states.size() != want.states.size()) return "different state records";
  for (size_t i = 0; i < got.samples.size(); ++i) {
    if (bits(got.samples[i]) != bits(want.samples[i])) {
      std::ostringstream where;
      where << "sample " << i << ": " << got.samples[i] << " against " << want.samples[i];
      return where.str();
    }
  }
  for (size_t i = 0; states && i < got.states.size(); ++i) {
    if (got.states[i] != want.states[i]) {
      std::ostringstream where;
      where << "state word " << i << " after the same samples";
      return where.str();
    }
  }
  return "";
}

constexpr RenderPath kAlone{false, SimdLevel::kScalar, nullptr};
constexpr int32_t kSessions = 34;  // every track count twice
constexpr int32_t kTicks = 60;

class VoiceLanesTest : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!simd_level_available(GetParam())) GTEST_SKIP() << "this CPU or build lacks the level";
  }
};

TEST_P(VoiceLanesTest, RandomSessionsRenderTheBitsOfEachVoiceAlone) {
  int64_t sounding = 0;
  int64_t silent = 0;
  int64_t loud = 0;
  for (uint64_t seed = 0; seed < kSessions; ++seed) {
    const Heard want = play_session(seed, kAlone, kTicks);
    const Heard got = play_session(seed, {true, GetParam(), nullptr}, kTicks);
    ASSERT_EQ(first_difference(got, want), "") << "seed " << seed;
    sounding += want.sounding_calls;
    silent += want.silent_calls;
    for (const float s : want.samples) loud += std::fabs(s) > 1000.0f ? 1 : 0;
  }
  // The sessions sounded, fell silent and sounded loud.
  EXPECT_GT(sounding, 1000);
  EXPECT_GT(silent, 100);
  EXPECT_GT(loud, 50000);
}

// Envelopes that come to rest and stay there for many chunks, then move again: a
// retrigger from full level (an attack that rests until it ends inside a chunk), new
// settings between ticks, retriggers inside a chunk, stops and new notes. The lanes keep
// a resting envelope's block from chunk to chunk, which each of these must end.
// With `switching`, the machine leaves the lanes for a few calls now and then.
Heard play_rests(const RenderPath& path, bool switching, int64_t& rests_in_attack,
                 int64_t& rests_in_decay) {
  MachineDriver driver(44100, 5000);
  const MachineTestView view = driver.view();
  view.set_voices_in_lanes(path.lanes);
  view.use_lane_kernels(path.level);
  driver.start(kMaxTracks);
  Heard heard;
  std::vector<float> out(300);
  const int32_t counts[] = {256, 37, 300, 1, 64, 129};
  int32_t call = 0;
  std::vector<float> last(kMaxTracks, -1.0f);
  const auto render = [&](int32_t calls) {
    for (int32_t r = 0; r < calls; ++r) {
      if (switching) view.set_voices_in_lanes(path.lanes && call % 11 < 8);
      const int32_t count = counts[call++ % std::size(counts)];
      const bool answer = driver.render(out.data(), count);
      heard.samples.insert(heard.samples.end(), out.begin(), out.begin() + count);
      heard.answers.push_back(answer ? 1 : 0);
      for (int32_t track = 0; track < kMaxTracks; ++track) {
        const Voice& voice = view.voice(track);
        add_state(voice, heard.states);
        const Envelope& amp = voice.amp_env();
        if (amp.value() == last[static_cast<size_t>(track)] && !amp.finished()) {
          (amp.stage() == Envelope::kAttack ? rests_in_attack : rests_in_decay) += 1;
        }
        last[static_cast<size_t>(track)] = amp.value();
      }
    }
  };
  const auto notes = [&](int32_t first, int32_t step, bool delayed) {
    for (int32_t t = first; t < kMaxTracks; t += step) {
      const auto delay = static_cast<uint8_t>(delayed ? (t * 37) % 128 : 0);
      driver.note(t, static_cast<uint8_t>(0x31 + 16 * (t % 6) + t % 12), 100, delay);
    }
  };
  // Full level as the sustain: every envelope comes to rest.
  driver.set(kSustain, 127);
  driver.set(kDecay, 10);
  driver.set(kFilterDecay, 10);
  notes(0, 1, false);
  driver.tick();
  render(40);
  // From full level, a slow attack toward full level rests until it ends.
  driver.set(kAttack, 60);
  notes(0, 1, true);
  driver.tick();
  render(40);
  // New settings with no note: the rests move to the new levels.
  driver.set(kSustain, 90);
  driver.set(kOsc1Sustain, 64);
  driver.set(kFilterSustain, 100);
  driver.tick();
  render(30);
  // Retriggers inside a chunk on every other track, then new settings again.
  notes(1, 2, true);
  driver.tick();
  render(20);
  driver.set(kOsc2Sustain, 20);
  driver.set(kSustain, 127);
  driver.tick();
  render(20);
  // A stop, and new notes on a few tracks while the others fall silent.
  driver.base->stop();
  render(10);
  notes(0, 3, true);
  driver.tick();
  render(40);
  return heard;
}

TEST_P(VoiceLanesTest, EnvelopesAtRestMoveAgainAsTheReferenceDoes) {
  int64_t unused_attack = 0;
  int64_t unused_decay = 0;
  int64_t rests_in_attack = 0;
  int64_t rests_in_decay = 0;
  const Heard want = play_rests(kAlone, false, unused_attack, unused_decay);
  const Heard got = play_rests({true, GetParam(), nullptr}, false, rests_in_attack, rests_in_decay);
  EXPECT_EQ(first_difference(got, want), "");
  // Leaving the lanes and coming back: the voices alone moved on without them.
  const Heard switched = play_rests({true, GetParam(), nullptr}, true, unused_attack, unused_decay);
  EXPECT_EQ(first_difference(switched, want), "");
  // The session rested in attacks and in decays, and sounded.
  EXPECT_GT(rests_in_attack, 100);
  EXPECT_GT(rests_in_decay, 1000);
  EXPECT_GT(std::count(want.answers.begin(), want.answers.end(), 1), 100);
}

// Voices that leave the lanes inside a render call and come back, in other lanes: a
// trigger inside a chunk renders its voice alone there, and moves every later voice one
// lane down for that chunk; a voice that falls silent moves them down until its next
// note. The lanes keep each filter from chunk to chunk while its voice stays in its lane,
// and must hand it back whenever the voice or its lane goes elsewhere.
Heard play_lane_changes(const RenderPath& path) {
  MachineDriver driver(44100, 5000);
  const MachineTestView view = driver.view();
  view.set_voices_in_lanes(path.lanes);
  view.use_lane_kernels(path.level);
  constexpr int32_t kTracks = 7;
  driver.start(kTracks);
  // A short release, so that a note end falls silent within a call or two, and a filter
  // envelope that keeps the cutoffs moving.
  driver.set(kRelease, 5);
  driver.set(kFilter1Emph, 20000);
  Heard heard;
  std::vector<float> out(256);
  for (int32_t t = 0; t < kTracks; ++t) driver.note(t, static_cast<uint8_t>(0x41 + 2 * t));
  for (int32_t round = 0; round < 24; ++round) {
    // Delays of 1 .. 6 / 128 of a tick: inside the first 256-sample call, chunk by chunk.
    const auto delay = static_cast<uint8_t>(1 + round % 6);
    driver.note(round % 3, static_cast<uint8_t>(0x35 + round % 9), 100, delay);
    if (round % 4 == 1) driver.note(3 + round % 2, Voice::kNoteOff, 255, delay);
    if (round % 4 == 3) driver.note(3 + round % 2, 0x52, 90, static_cast<uint8_t>(delay + 2));
    driver.tick();
    for (int32_t call = 0; call < 3; ++call) {
      heard.answers.push_back(driver.render(out.data(), 256) ? 1 : 0);
      heard.samples.insert(heard.samples.end(), out.begin(), out.end());
      for (int32_t t = 0; t < kTracks; ++t) add_state(view.voice(t), heard.states);
    }
  }
  return heard;
}

TEST_P(VoiceLanesTest, FiltersKeptInTheLanesGoBackAsVoicesLeaveAndChangeLanes) {
  const Heard want = play_lane_changes(kAlone);
  const Heard got = play_lane_changes({true, GetParam(), nullptr});
  EXPECT_EQ(first_difference(got, want), "");
  EXPECT_EQ(std::count(want.answers.begin(), want.answers.end(), 1),
            static_cast<std::ptrdiff_t>(want.answers.size()));
}

INSTANTIATE_TEST_SUITE_P(Levels, VoiceLanesTest, testing::ValuesIn(lane_test::kLevels),
                         lane_test::level_name);

// Kernels with a fault: the division done by a reciprocal, or the best kernels with one
// lane's result (a filter state, an envelope value, a coefficient) one unit in the last
// place off afterwards. The comparison above must see
// each. A filter state a few units off in double seldom reaches the rounding of a float
// sample, so those faults are found in the voices' states; an envelope's is heard.
const LaneKernels& best() { return lane_kernels(best_simd_level()); }
void best_filter(const FilterLaneJob& job) { best().filter(job); }
void best_envelope(const EnvelopeLaneJob& job) { best().envelope(job); }
void best_exp(const double* in, double* out, int32_t count) { best().exp(in, out, count); }
void best_tan_pi(const double* in, double* out, int32_t count) { best().tan_pi(in, out, count); }
void best_oscillator(OscillatorJob& job) { best().oscillator(job); }
void best_coefficients(const CoefficientLaneJob& job) { best().coefficients(job); }

void filter_with_a_wrong_lane(const FilterLaneJob& job) {
  best().filter(job);
  // The low-pass state of the fourth voice, when there is one.
  if (job.lanes > 3) job.low[3] = std::nextafter(job.low[3], 1e300);
}

void envelope_with_a_wrong_lane(const EnvelopeLaneJob& job) {
  best().envelope(job);
  // The last value of the tenth envelope: only the next block starts from it.
  if (job.lanes > 9) job.value[9] = std::nextafter(job.value[9], 2.0f);
}

void coefficients_with_a_wrong_lane(const CoefficientLaneJob& job) {
  best().coefficients(job);
  // The sixth tangent of the chunk's list, when there is one.
  if (job.rows * kLaneGroup > 5) job.g[5] = std::nextafter(job.g[5], 1e300);
}

struct Mutant {
  const char* name;
  LaneKernels kernels;
  bool audible;  // whether the samples themselves differ, not only the voices' states
};

void PrintTo(const Mutant& mutant, std::ostream* os) { *os << mutant.name; }

class VoiceLanesMutant : public testing::TestWithParam<Mutant> {};

TEST_P(VoiceLanesMutant, OneWrongLaneIsCaught) {
  const Mutant& mutant = GetParam();
  std::string difference;
  for (uint64_t seed = 0; seed < kSessions && difference.empty(); ++seed) {
    difference =
        first_difference(play_session(seed, {true, SimdLevel::kScalar, &mutant.kernels}, kTicks),
                         play_session(seed, kAlone, kTicks), !mutant.audible);
  }
  EXPECT_NE(difference, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, VoiceLanesMutant,
    testing::Values(Mutant{"ReciprocalDivision",
                           {&lane_test::reciprocal_filter, &best_envelope, &best_exp, &best_tan_pi,
                            &best_oscillator, &best_coefficients},
                           false},
                    Mutant{"FilterState",
                           {&filter_with_a_wrong_lane, &best_envelope, &best_exp, &best_tan_pi,
                            &best_oscillator, &best_coefficients},
                           false},
                    Mutant{"EnvelopeValue",
                           {&best_filter, &envelope_with_a_wrong_lane, &best_exp, &best_tan_pi,
                            &best_oscillator, &best_coefficients},
                           true},
                    Mutant{"Coefficient",
                           {&best_filter, &best_envelope, &best_exp, &best_tan_pi, &best_oscillator,
                            &coefficients_with_a_wrong_lane},
                           false}),
    [](const testing::TestParamInfo<Mutant>& mutant) { return std::string(mutant.param.name); });

}  // namespace
