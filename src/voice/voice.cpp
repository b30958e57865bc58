// The sound generator of one track: two oscillator slots, a filter and four envelopes.
#include "voice/voice.h"

#include <algorithm>

#include "voice/envelope_lanes.h"
#include "voice/filter_lanes.h"
#include "voice/note_frequency.h"
#include "voice/slot_mix.h"

static_assert(Voice::kFilterStep == kEnvelopeSparseStep);

namespace {

constexpr int32_t kFullVelocity = 128;

// Main oscillator at the slot's pitch over the base note; the double oscillator further
// detuned by its own pitch and offset by its linear detune in Hz.
void update_pair(OscillatorPair& pair, const OscillatorSettings& s, double ratio,
                 double double_ratio) {
  const double base = pair.base_frequency();
  pair.set_frequencies(ratio * base, ratio * double_ratio * base + s.double_pitch_lin.current);
}

}  // namespace

Voice::Voice(SettingsBank& settings)
    : settings_(settings),
      osc1_(settings.osc1_settings),
      osc2_(settings.osc2_settings),
      filter_(settings.filter_settings),
      amp_env_(settings.amp_env_settings),
      osc1_env_(settings.osc1_env_settings),
      osc2_env_(settings.osc2_env_settings),
      filter_env_(settings.filter_env_settings) {}

void Voice::schedule_trigger(int32_t note, int32_t velocity, int32_t delay,
                             int32_t samples_per_tick, int32_t sample_rate) {
  countdown_ = 0;
  note_ = note;
  if (delay != kNoByte) {
    // The product wraps as 32-bit arithmetic does, without overflowing in C++.
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(delay) *
                                              static_cast<uint32_t>(samples_per_tick));
    countdown_ = product / 128;
  }
  sample_rate_ = sample_rate;
  // 255 keeps the previous velocity; values above 128 count as 128.
  if (velocity != kNoByte) {
    next_velocity_ = static_cast<float>(std::clamp(velocity, 0, kFullVelocity)) / 128.0f;
  }
}

Voice::PitchRatios Voice::pitch_ratios(const SettingsBank& settings) {
  const OscillatorSettings& s1 = settings.osc1_settings;
  const OscillatorSettings& s2 = settings.osc2_settings;
  return {pitch_ratio(s1.pitch.current), pitch_ratio(s1.double_pitch.current),
          pitch_ratio(s2.pitch.current), pitch_ratio(s2.double_pitch.current)};
}

void Voice::update_frequencies(const PitchRatios& ratios) {
  update_pair(osc1_, settings_.osc1_settings, ratios.osc1, ratios.osc1_double);
  update_pair(osc2_, settings_.osc2_settings, ratios.osc2, ratios.osc2_double);
}

void Voice::start_note() {
  const bool ends = note_ == kNoteOff;
  if (!ends) {
    osc1_.set_base_note(note_);
    osc2_.set_base_note(note_);
    filter_.start_note(note_frequency(note_), sample_rate_);
    // The velocity takes effect as the note starts; a note end keeps the release's level.
    velocity_ = next_velocity_;
  }
  Envelope* const envelopes[] = {&amp_env_, &osc1_env_, &osc2_env_, &filter_env_};
  for (Envelope* env : envelopes) {
    if (ends) {
      env->release();
    } else {
      env->start();
    }
  }
}

bool Voice::render_chunk(float* out, int32_t count) {
  const int32_t split = split_point(count);
  if (split == count) return render_segment(out, count);

  const bool first = render_segment(out, split);
  start_note();
  const bool second = render_segment(out + split, count - split);
  if (first && !second) std::fill(out + split, out + count, 0.0f);
  if (second && !first) std::fill(out, out + split, 0.0f);
  return first || second;
}

bool Voice::render_segment(float* out, int32_t count) {
  // A finished amplitude envelope leaves the voice silent, and nothing reads its block.
  if (amp_env_.finished() || !amp_env_.render_block(amp_block_, count)) return false;
  osc1_env_.render_block(osc1_env_block_, count);
  osc2_env_.render_block(osc2_env_block_, count);
  filter_env_.render_block(filter_env_block_, count);
  mix_oscillators(out, count);
  // The cutoff moves every 8 samples, with the filter envelope at each sub-block's start.
  for (int32_t k = 0; k < count; k += kFilterStep) {
    filter_.process_block(out + k, std::min(kFilterStep, count - k), filter_env_block_[k]);
  }
  apply_amplitude(out, out, count);
  return true;
}

bool Voice::begin_chunk(EnvelopeLanes& envelopes, int32_t count, uint32_t settings_serial) {
  split_point(count);
  if (amp_env_.finished()) return false;
  if (settings_serial != rest_serial_) {
    resting_ = 0;
    rest_serial_ = settings_serial;
  }
  // Each envelope into the lanes where it can go, or alone; answers render_block's answer.
  // One the lanes left at rest has the block it had, while its stage holds: its value,
  // stage and settings are those add found at rest, and nothing has written the block.
  const auto run = [&](Envelope& env, float* block, uint8_t bit,
                       EnvelopeLanes::Reads reads = EnvelopeLanes::Reads::kEverySample) {
    if ((resting_ & bit) != 0 && envelopes.keep_resting(env)) return true;
    const EnvelopeLanes::Taken taken = envelopes.add(env, block, reads);
    resting_ = static_cast<uint8_t>(taken == EnvelopeLanes::Taken::kResting ? resting_ | bit
                                                                            : resting_ & ~bit);
    return taken != EnvelopeLanes::Taken::kNo || env.render_block(block, count);
  };
  if (!run(amp_env_, amp_block_, 1)) return false;
  run(osc1_env_, osc1_env_block_, 2);
  run(osc2_env_, osc2_env_block_, 4);
  // The lanes read the filter envelope's block only at each sub-block's start, and a
  // chunk the voice renders alone writes all of it afresh.
  run(filter_env_, filter_env_block_, 8, EnvelopeLanes::Reads::kSparse);
  return true;
}

void Voice::mix_oscillators(float* out, int32_t count) {
  // Each slot through its envelope at its mix level, the second added to the first in
  // double; a slot at a mix of 0 or below neither renders nor advances. One pass over
  // the chunk for whichever slots sound.
  const double mix1 = settings_.osc1_settings.mix.current;
  const double mix2 = settings_.osc2_settings.mix.current;
  const bool first = mix1 > 0.0;
  const bool second = mix2 > 0.0;
  if (first) osc1_.render_block(out, count);
  if (second) osc2_.render_block(osc2_block_, count);
  const auto first_part = [&](int32_t i) {
    const float enveloped = out[i] * osc1_env_block_[i];
    return static_cast<float>(enveloped * mix1);
  };
  const auto second_part = [&](int32_t i) {
    const float enveloped = osc2_block_[i] * osc2_env_block_[i];
    return mix2 * enveloped;
  };
  if (first && second) {
    mix_both_slots(out, osc1_env_block_, osc2_block_, osc2_env_block_, mix1, mix2, out, count);
  } else if (first) {
    for (int32_t i = 0; i < count; ++i) out[i] = first_part(i);
  } else if (second) {
    // The silent first slot's 0 still takes part in the sum.
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(0.0 + second_part(i));
  } else {
    std::fill(out, out + count, 0.0f);
  }
}

void Voice::load_filter(FilterLanes& filters, int32_t lane) const {
  filters.load(lane, filter_.state());
  filters.load_cutoff(lane, filter_, filter_env_block_);
}

void Voice::store_filter(const FilterLanes& filters, int32_t lane) {
  filter_.set_state(filters.state(lane));
  filter_.set_coefficient_memory(filters.coefficient_memory(lane));
}

void Voice::apply_amplitude(const float* in, float* out, int32_t count) const {
  scale_by_amplitude<false>(in, out, count);
}

void Voice::add_amplitude(const float* in, float* out, int32_t count) const {
  scale_by_amplitude<true>(in, out, count);
}

template <bool kAdd>
void Voice::scale_by_amplitude(const float* in, float* out, int32_t count) const {
  const float velocity = velocity_;
  for (int32_t i = 0; i < count; ++i) {
    const float scaled = in[i] * amp_block_[i] * velocity;
    if constexpr (kAdd) {
      out[i] += scaled;
    } else {
      out[i] = scaled;
    }
  }
}
