// Resonant state-variable filter with low-, band- and high-pass outputs and a saturated band state.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>

#include "params/filter_settings.h"
#include "voice/chunk_size.h"

class MultimodeFilter {
 public:
  static constexpr double kMinCutoff = 0.0001;  // cycles per sample
  static constexpr double kTopCutoff = 0.45;    // never closer to Nyquist than this
  static constexpr double kTopCutoffHz = 19000.0;
  static constexpr double kStateBound = 10.0;      // +-655360 in table units
  static constexpr double kRunawayBound = 1000.0;  // beyond this a state cannot come back
  static constexpr double kDenormalGuard = 5e-6;
  static constexpr double kUnseen = std::numeric_limits<double>::quiet_NaN();
  static constexpr double kPi = 3.141592653589793;

  // What the per-block coefficient was last worked out from and what it came to, so
  // that a cutoff that stands still costs no exponential and no tangent. A group of
  // filters run side by side borrows it to work out the coefficients of many at once.
  struct CoefficientMemory {
    double depth_seen;   // env_amount * env of the last exponential; NaN: none yet
    double env_factor;   // that exponential
    double cutoff_seen;  // the cutoff of the last tangent; NaN: none yet
    double g;            // that tangent
  };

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

  // The cutoff in cycles per sample a block with this envelope value runs at:
  // bounded_cutoff(base_cutoff() * e^(env_amount * env)).
  double cutoff_for(float env) const;
  // The part of the cutoff that no envelope moves: the cutoff setting times the key
  // tracking factor (key frequency / 440)^key_track. Inline, as the filter lanes ask each
  // voice's filter for it every chunk: when neither input moved it is a compare and a
  // multiply.
  double base_cutoff() const {
    const double key_track = settings_.key_track.current;
    if (key_track != key_track_seen_ || key_frequency_ != key_frequency_seen_) {
      update_key_factor(key_track);
    }
    return settings_.cutoff.current * key_factor_;
  }
  double env_amount() const { return settings_.env_amount.current; }
  double max_cutoff() const { return max_cutoff_; }
  // A cutoff held within kMinCutoff and the ceiling; NaN stays NaN.
  static double bounded_cutoff(double f, double max_cutoff) {
    if (f < kMinCutoff) return kMinCutoff;
    if (f > max_cutoff) return max_cutoff;
    return f;
  }

  // The integrator gain g = tan(pi f) of a block with this envelope value: the one
  // per-block coefficient besides the damping, which every voice shares.
  double coefficient(float env) const;

  CoefficientMemory coefficient_memory() const {
    return {depth_seen_, env_factor_, cutoff_seen_, g_};
  }
  void set_coefficient_memory(const CoefficientMemory& m) {
    depth_seen_ = m.depth_seen;
    env_factor_ = m.env_factor;
    cutoff_seen_ = m.cutoff_seen;
    g_ = m.g;
  }

  State state() const { return {prev_input_, band_, low_}; }
  // Takes states that ran on elsewhere, such as in a group of filters run side by side.
  void set_state(const State& s) {
    prev_input_ = s.prev_input;
    band_ = s.band;
    low_ = s.low;
  }

  // The steady-state gain of the output the mode chooses, at `frequency` cycles per sample,
  // for blocks run at `cutoff` (as cutoff_for gives it) with the current emphasis: the
  // transfer function of process_block's difference equations. The saturation of the band
  // state, which bends only loud signals, is left out.
  std::complex<double> response(double frequency, double cutoff) const;

  double key_frequency() const { return key_frequency_; }
  double prev_input() const { return prev_input_; }
  double band() const { return band_; }
  double low() const { return low_; }
  const float* low_out() const { return low_out_; }
  const float* band_out() const { return band_out_; }
  const float* high_out() const { return high_out_; }

 private:
  // Works out the key tracking factor afresh and notes what it came from.
  void update_key_factor(double key_track) const;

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
