// A patch's tables, envelopes and filter responses, worked out by the engine itself.
#include "cli/patch_portrait.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/envelope_trace.h"
#include "params/envelope_time.h"
#include "params/param_index.h"
#include "params/settings_bank.h"
#include "playback/settling.h"
#include "voice/multimode_filter.h"
#include "voice/note_frequency.h"
#include "wavesynth/table_builder.h"

namespace {

// To the eye a stage has come to rest after 2.5 segment times: a segment time leaves a
// quarter of the distance, so 2.5 of them leave 3 %.
constexpr double kRestingSegments = 2.5;
// The held note and the release each show between these lengths, in milliseconds.
constexpr double kShortestSpanMs = 100.0;
constexpr double kLongestSpanMs = 5000.0;
// A little of the sustain stays in view after the slowest stage has come to rest.
constexpr double kSustainInView = 1.15;
constexpr int32_t kFilterFrequencies = 480;
constexpr double kLowestFrequency = 20.0;
constexpr double kHighestFrequency = 20000.0;
constexpr int32_t kCentredWord = 16384;

int32_t value(const PatchValues& values, int32_t param) {
  return values[static_cast<size_t>(param)];
}

// The settings bank as tick leaves it, with every glide come to rest as the hosts let it
// before the music.
SettingsBank settled_bank(const PatchValues& values, int32_t sample_rate) {
  SettingsBank bank;
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    decode_value(parameter(param), bank, value(values, param), sample_rate);
  }
  for (int32_t call = 0; call < kSettlingRenderCalls; ++call) {
    bank.osc1_settings.smooth();
    bank.osc2_settings.smooth();
    bank.filter_settings.smooth();
  }
  return bank;
}

OscillatorPortrait portray_oscillator(int32_t slot, const OscillatorSettings& settings,
                                      int32_t mix_raw) {
  OscillatorPortrait portrait;
  portrait.slot = slot;
  portrait.sounds = mix_raw > 0;
  TableBuilder builder;
  WaveTable table;
  builder.build(settings, table);
  std::copy(table.level(0), table.level(0) + kTableSlots, portrait.wave.begin());

  RealFft fft;
  std::array<float, RealFft::kSize> cycle;
  std::array<float, RealFft::kSize> spectrum;
  std::copy(portrait.wave.begin(), portrait.wave.end(), cycle.begin());
  fft.forward(cycle.data(), spectrum.data());
  constexpr int32_t kHalf = RealFft::kSize / 2;
  std::array<double, kHalf> magnitude{};
  for (int32_t k = 1; k <= kHalf; ++k) {
    const double re = spectrum[static_cast<size_t>(k)];
    const double im = k < kHalf ? spectrum[static_cast<size_t>(kHalf + k)] : 0.0;
    magnitude[static_cast<size_t>(k - 1)] = std::hypot(re, im);
  }
  const double strongest = *std::max_element(magnitude.begin(), magnitude.end());
  for (size_t k = 0; k < magnitude.size(); ++k) {
    portrait.harmonics_db[k] = magnitude[k] > 0.0 && strongest > 0.0
                                   ? 20.0 * std::log10(magnitude[k] / strongest)
                                   : -std::numeric_limits<double>::infinity();
  }
  return portrait;
}

// How long an envelope takes, to the eye, from its start until its decay has come to rest.
// The attack ends short of full level, so even a decay toward full level shows.
double settling_ms(const PatchValues& values, int32_t attack_param) {
  return envelope_segment_ms(value(values, attack_param)) +
         kRestingSegments * envelope_segment_ms(value(values, attack_param + 1));
}

}  // namespace

PatchPortrait portray_patch(const PatchValues& values, int32_t sample_rate) {
  PatchPortrait portrait;
  portrait.values = values;
  portrait.sample_rate = sample_rate;
  const SettingsBank bank = settled_bank(values, sample_rate);

  portrait.oscillators[0] = portray_oscillator(1, bank.osc1_settings, value(values, kOsc1Mix));
  portrait.oscillators[1] = portray_oscillator(2, bank.osc2_settings, value(values, kOsc2Mix));

  // The held note lasts until the slowest envelope that is heard has come to rest; the
  // release, until the amplitude has.
  double hold_ms = settling_ms(values, kAttack);
  if (portrait.oscillators[0].sounds) hold_ms = std::max(hold_ms, settling_ms(values, kOsc1Attack));
  if (portrait.oscillators[1].sounds) hold_ms = std::max(hold_ms, settling_ms(values, kOsc2Attack));
  if (value(values, kFilter1Envelope) != kCentredWord) {
    hold_ms = std::max(hold_ms, settling_ms(values, kFilterAttack));
  }
  hold_ms = std::clamp(hold_ms * kSustainInView, kShortestSpanMs, kLongestSpanMs);
  const double release_ms =
      std::clamp(kRestingSegments * envelope_segment_ms(value(values, kRelease)), kShortestSpanMs,
                 kLongestSpanMs);
  portrait.hold_samples = static_cast<int32_t>(std::lround(hold_ms * 0.001 * sample_rate));
  const auto total =
      static_cast<int32_t>(std::lround((hold_ms + release_ms) * 0.001 * sample_rate));
  const std::pair<const char*, int32_t> kinds[] = {{"Amplitude", kAttack},
                                                   {"Oscillator 1", kOsc1Attack},
                                                   {"Oscillator 2", kOsc2Attack},
                                                   {"Filter", kFilterAttack}};
  const EnvelopeSettings* settings[] = {&bank.amp_env_settings, &bank.osc1_env_settings,
                                        &bank.osc2_env_settings, &bank.filter_env_settings};
  for (size_t i = 0; i < portrait.envelopes.size(); ++i) {
    portrait.envelopes[i] = {kinds[i].first, kinds[i].second,
                             trace_envelope(*settings[i], portrait.hold_samples, total)};
  }

  const double top = std::min(kHighestFrequency, 0.49 * sample_rate);
  for (int32_t i = 0; i < kFilterFrequencies; ++i) {
    portrait.frequencies.push_back(
        kLowestFrequency * std::pow(top / kLowestFrequency, i / (kFilterFrequencies - 1.0)));
  }
  const std::vector<float>& filter_env = portrait.envelopes[3].values;
  const float sustain = bank.filter_env_settings.sustain;
  const float height = *std::max_element(filter_env.begin(), filter_env.end());
  for (size_t n = 0; n < kPortraitNotes.size(); ++n) {
    FilterCurve& curve = portrait.filter_curves[n];
    curve.note = kPortraitNotes[n];
    curve.note_hz = note_frequency(curve.note);
    MultimodeFilter filter(bank.filter_settings);
    filter.start_note(curve.note_hz, sample_rate);
    const double cutoff = filter.cutoff_for(sustain);
    const double peak_cutoff = filter.cutoff_for(height);
    curve.cutoff_hz = cutoff * sample_rate;
    curve.peak_cutoff_hz = peak_cutoff * sample_rate;
    for (const double hz : portrait.frequencies) {
      curve.gain_db.push_back(20.0 *
                              std::log10(std::abs(filter.response(hz / sample_rate, cutoff))));
      curve.peak_gain_db.push_back(
          20.0 * std::log10(std::abs(filter.response(hz / sample_rate, peak_cutoff))));
    }
  }
  return portrait;
}
