// A gentle high-pass at our hosts' output that takes away the machine's DC offset.
#pragma once

#include <cstddef>

// The machine's pulse tables keep their mean, so pulse voices carry a DC offset as large
// as their sound: it wastes headroom, makes chords clip and leaves a step at every note
// start and end. A first-order high-pass with its corner at 5 Hz removes it: it passes
// 20 Hz within 0.27 dB and 40 Hz within 0.07 dB, so nobody hears it as a change of tone,
// and a DC step it is given dies away with a time constant of 32 ms.
class DcBlocker {
 public:
  static constexpr double kCornerHz = 5.0;

  explicit DcBlocker(double sample_rate, double corner_hz = kCornerHz);

  // Filters the samples in place.
  void process(float* samples, size_t count);
  // The state of silence: the next sample starts the filter afresh.
  void reset();
  // Whether the filter stands in that state, where silence in gives silence out and
  // leaves it there.
  bool at_rest() const { return previous_input_ == 0.0 && previous_output_ == 0.0; }

 private:
  // The bilinear transform of s / (s + w): y[n] = b0 (x[n] - x[n-1]) + a1 y[n-1], with
  // unity gain at the Nyquist frequency and -3 dB at the corner.
  double b0_;
  double a1_;
  double previous_input_ = 0.0;
  double previous_output_ = 0.0;
};
