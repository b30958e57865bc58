// The sound generator of one track: two oscillator slots, a filter and four envelopes.
#pragma once

#include <cstdint>

#include "params/block_reader.h"
#include "params/settings_bank.h"
#include "voice/chunk_size.h"
#include "voice/envelope.h"
#include "voice/filter_lanes.h"
#include "voice/multimode_filter.h"
#include "voice/oscillator_pair.h"

class EnvelopeLanes;

class Voice {
 public:
  static constexpr int32_t kNoteOff = 255;   // a note byte of 255 ends the note
  static constexpr int32_t kFilterStep = 8;  // samples per filter cutoff update

  explicit Voice(SettingsBank& settings);

  // Records a trigger delay / 128 of a tick ahead (delay 255: at once); it fires while the
  // voice renders. A pending trigger is replaced.
  void schedule_trigger(int32_t note, int32_t velocity, int32_t delay, int32_t samples_per_tick,
                        int32_t sample_rate);

  // The pitch curve's ratios of the current pitch settings, one main and one double per
  // slot: the same for every voice, so the machine works them out once per render call.
  struct PitchRatios {
    double osc1;
    double osc1_double;
    double osc2;
    double osc2_double;
  };
  static PitchRatios pitch_ratios(const SettingsBank& settings);

  // Oscillator frequencies from the base notes and the current pitch settings; once per
  // render call, before the first chunk.
  void update_frequencies(const PitchRatios& ratios);
  void update_frequencies() { update_frequencies(pitch_ratios(settings_)); }

  // Answers true with out[0..count-1] (count at most 32) holding the voice's output, or
  // false, leaving out untouched, when the voice was silent throughout.
  bool render_chunk(float* out, int32_t count);

  // Silent with no trigger pending: render_chunk would answer false and change nothing,
  // until a trigger is scheduled.
  bool asleep() const { return countdown_ < 0 && amp_env_.finished(); }

  // Whether the pending trigger fires inside a chunk of count samples, so that
  // render_chunk splits it there.
  bool trigger_within(int32_t count) const { return countdown_ >= 0 && countdown_ < count; }

  // render_chunk for a chunk in which no trigger fires (trigger_within(count) false), in
  // steps that let many voices run their envelopes and filters side by side, each step
  // for every voice before the next:
  // 1. begin_chunk: counts the trigger down and runs the envelopes, through `envelopes`
  //    (begun for count) where they can go, alone otherwise. Answers whether the voice
  //    sounds in this chunk; the remaining steps are for a sounding voice only.
  //    `settings_serial` changes whenever the envelopes' settings may have changed since
  //    the last chunk.
  // 2. After envelopes.render(): mix_oscillators into the block of the voice's lane
  //    `lane` of `filters`.
  // 3. load_filter: the filter's state, the memory of its coefficients and what they
  //    come from into that lane; or renew_cutoff, only what they come from, when the lane
  //    holds the voice's filter since an earlier chunk.
  // 4. After filters.work_out_coefficients() and filters.process(): apply_amplitude
  //    (or add_amplitude) scales the lane's filtered block by the amplitude envelope and
  //    the velocity.
  // 5. store_filter, before anything else renders or reads the voice's filter: takes its
  //    state and memory back from the lane.
  // The block comes out bit for bit as render_chunk would give it.
  bool begin_chunk(EnvelopeLanes& envelopes, int32_t count, uint32_t settings_serial);
  void mix_oscillators(float* out, int32_t count);
  void load_filter(FilterLanes& filters, int32_t lane) const;
  // Inline, as the lanes call it for every voice in every chunk.
  void renew_cutoff(FilterLanes& filters, int32_t lane) const {
    filters.renew_cutoff(lane, filter_, filter_env_block_);
  }
  void store_filter(const FilterLanes& filters, int32_t lane);
  // out[i] = in[i] times the amplitude envelope and the velocity; in may be out.
  void apply_amplitude(const float* in, float* out, int32_t count) const;
  // out[i] += that product, rounded to float before the sum as apply_amplitude leaves it.
  void add_amplitude(const float* in, float* out, int32_t count) const;
  // For the lanes, before a chunk the voice renders alone with render_chunk, which writes
  // the envelopes' blocks and may start or release them: what begin_chunk found at rest
  // is tested afresh.
  void forget_rests() { resting_ = 0; }

  int32_t countdown() const { return countdown_; }
  float velocity() const { return velocity_; }
  const OscillatorPair& osc1() const { return osc1_; }
  const OscillatorPair& osc2() const { return osc2_; }
  const MultimodeFilter& filter() const { return filter_; }
  const Envelope& amp_env() const { return amp_env_; }
  const Envelope& osc1_env() const { return osc1_env_; }
  const Envelope& osc2_env() const { return osc2_env_; }
  const Envelope& filter_env() const { return filter_env_; }

 private:
  void start_note();
  // Counts the pending trigger down by a chunk of count samples and answers the sample at
  // which it fires, or count when it does not fire within the chunk. Inline: the lanes
  // call it for every voice in every chunk.
  int32_t split_point(int32_t count) {
    if (countdown_ < 0) return count;
    const int32_t before = countdown_;
    countdown_ = before - count;
    // A countdown equal to the chunk length fires at the first sample of the next chunk.
    return countdown_ < 0 ? before : count;
  }
  bool render_segment(float* out, int32_t count);
  template <bool kAdd>
  void scale_by_amplitude(const float* in, float* out, int32_t count) const;

  SettingsBank& settings_;
  int32_t sample_rate_ = 0;  // Hz, sets the filter's ceiling at the next note start
  int32_t note_ = 0;
  int32_t countdown_ = -1;  // samples before the pending trigger fires; negative: none
  OscillatorPair osc1_;
  OscillatorPair osc2_;
  MultimodeFilter filter_;
  Envelope amp_env_;
  Envelope osc1_env_;
  Envelope osc2_env_;
  Envelope filter_env_;
  float amp_block_[kChunkSize] = {};
  float osc1_env_block_[kChunkSize] = {};
  float osc2_env_block_[kChunkSize] = {};
  float filter_env_block_[kChunkSize] = {};
  float osc2_block_[kChunkSize] = {};
  // Velocity acts on loudness: velocity / 128 scales the output with the amplitude
  // envelope. The latest value a trigger carried waits for its note start; 1.0 until then.
  float next_velocity_ = 1.0f;
  float velocity_ = 1.0f;
  // Bit k set: envelope k (amplitude, oscillator 1, oscillator 2, filter) was found at
  // rest by the lanes, which left its block holding its value throughout, and has stayed
  // so since. forget_rests clears them, and so does a new settings serial.
  uint8_t resting_ = 0;
  uint32_t rest_serial_ = 0;  // the settings serial of the lanes' last chunk
};
