// How many render calls bring every glide of a newly set machine to rest.
#pragma once

#include <cstdint>

// The tracker runs the machine from the moment a song is loaded, so its glides have come
// to rest when play starts. Our hosts make a machine, write the first tick's values and
// then render silence for kSettlingRenderCalls calls before the music, which provably
// brings every value there, whatever the values and the call size:
// - A shape value moves an eighth of its distance per render call and snaps once close
//   below its target; across the whole range, 0 to 32767, it takes 68 calls, and a fall
//   67 (kLongestShapeGlide).
// - Each call that moves an oscillator's shape values queues that oscillator for a table
//   rebuild, and each call builds one queued entry, from the values at the time of the
//   build. With both oscillators gliding for 68 calls, 136 entries are queued, the two
//   oscillators alternating; the entries queued in the last gliding call are built in
//   calls 135 and 136. From then on both tables stem from the final values.
// - Pitches, levels, mixes and the filter's values cover 17 % of their remaining distance
//   per call and never quite arrive: after 136 calls 0.83^136 = 1e-11 of the distance is
//   left. The widest case, the cutoff falling from its creation value (half the sample
//   rate) to 30 Hz at 192 kHz, keeps an error of 3e-8 of its value; a pitch keeps one of
//   2e-8 cent.
inline constexpr int32_t kLongestShapeGlide = 68;
inline constexpr int32_t kSettlingRenderCalls = 2 * kLongestShapeGlide;

// The part of a one-pole glide's distance left after `calls` render calls.
constexpr double one_pole_remainder(int32_t calls) {
  double left = 1.0;
  for (int32_t i = 0; i < calls; ++i) left *= 0.83;
  return left;
}
static_assert(one_pole_remainder(kSettlingRenderCalls) < 1.1e-11);
