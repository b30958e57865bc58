// Target/current pairs for parameters that glide: integer shape values and double levels.
#pragma once

#include <cstdint>

// An integer that moves an eighth of the way to its target per step. The arithmetic
// shift makes the rule lopsided: a value below its target snaps once it is 7 or less
// away, a value above it covers its last 8 units one unit per step.
struct SmoothedInt {
  int32_t current = 0;
  int32_t target = 0;

  // Answers whether the value moved, that is whether it was away from its target.
  bool step() {
    const int32_t distance = target - current;
    int32_t move = distance >> 3;
    if (move == 0) move = distance;
    current += move;
    return distance != 0;
  }
};

// A double that follows its target with a one-pole glide: 17 % of the remaining
// distance per step, half the way after about 3.72 steps, never snapping.
struct SmoothedValue {
  static constexpr double kGlide = 0.17;

  double current = 0.0;
  double target = 0.0;

  void step() { current += (target - current) * kGlide; }
};
