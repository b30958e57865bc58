// Resonant state-variable filter with low-, band- and high-pass outputs and a saturated band state.
#pragma once

#include <cstdint>
#include <limits>

#include "params/filter_settings.h"
#include "voice/chunk_size.h"

class MultimodeFilter {
 public:
  static constexpr double kMinCutoff = 0.0001;  // cycles per sample
  static constexpr double kTopCutoff = 0.45;    // never closer to Nyquist than this
  static constexpr double kTopCutoffHz = 19000.0;
  static constexpr double kStateBound = 10.0;   // +-655360 in table units
  static constexpr double kRunawayBound = 1000.0;  // beyond this a state cannot come back
  static constexpr double kDenormalGuard = 5e-6;
  static constexpr double kUnseen = std::numeric_limits<double>::quiet_NaN();

  // The three states, in the filter's internal scale (table units times 2^-16).
  struct State {
    double prev_input;
    double band;
    double low;
  };

  explicit MultimodeFilter(const FilterSettings& settings) : settings_(settings) {}

  // Key frequency in Hz for key tracking; the ceiling is 19000 Hz at this sample rate, at
  // most 0.45 of it. The states run on.
  void start_note(double note_frequency, double sample_rate);

  // Filters block[0..count-1] (count at most 32) in place; env is the filter envelope at
  // the block's first sample.
  void process_block(float* block, int32_t count, float env);

  // The cutoff in cycles per sample a block with this envelope value runs at.
  double cutoff_for(float env) const;

  // The integrator gain g = tan(pi f) of a block with this envelope value: the one
  // per-block coefficient besides the damping, which every voice shares.
  double coefficient(float env) const;

  State state() const { return {prev_input_, band_, low_}; }
  // Takes states that ran on elsewhere, such as in a group of filters run side by side.
  void set_state(const State& s) {
    prev_input_ = s.prev_input;
    band_ = s.band;
    low_ = s.low;
  }

  double key_frequency() const { return key_frequency_; }
  double prev_input() const { return prev_input_; }
  double band() const { return band_; }
  double low() const { return low_; }
  const float* low_out() const { return low_out_; }
  const float* band_out() const { return band_out_; }
  const float* high_out() const { return high_out_; }

 private:
  const FilterSettings& settings_;
  // Neutral until the first note start sets both.
  double key_frequency_ = 440.0;  // Hz
  double max_cutoff_ = kTopCutoff;
  // Internal scale: table units times 2^-16.
  double prev_input_ = 0.0;
  double band_ = 0.0;
  double low_ = 0.0;
  float low_out_[kChunkSize] = {};
  float high_out_[kChunkSize] = {};
  float band_out_[kChunkSize] = {};
  // Last arguments and results of the per-block power, exponential and tangent, so that a
  // cutoff that stands still costs none of them. NaN: nothing seen yet.
  mutable double key_track_seen_ = kUnseen;
  mutable double key_frequency_seen_ = kUnseen;
  mutable double key_factor_ = 1.0;
  mutable double depth_seen_ = kUnseen;
  mutable double env_factor_ = 1.0;
  mutable double cutoff_seen_ = kUnseen;
  mutable double g_ = 0.0;
};
