// MIDI keys, velocities, pitch bends and volume controllers in the machine's terms.
#pragma once

#include <cstdint>

inline constexpr int kHighestKey = 119;  // B-8, note byte 0x9C, the machine's highest note

// Keys above B-8 sound one or two octaves lower.
inline int playable_key(int key) {
  while (key > kHighestKey) key -= 12;
  return key;
}

// A playable key as octave << 4 | semitone 1..12; MIDI key 69 is 0x5A, 440 Hz.
inline uint8_t note_byte_of_key(int key) {
  return static_cast<uint8_t>((key / 12) << 4 | (key % 12 + 1));
}

// 1..127 onto 1..128, rounded to the nearest step.
inline uint8_t velocity_of(uint8_t midi_velocity) {
  return static_cast<uint8_t>((midi_velocity * 128 + 63) / 127);
}

inline constexpr uint8_t kVolumeController = 7;
inline constexpr uint8_t kExpressionController = 11;
inline constexpr uint8_t kFullController = 127;

// Volume (CC 7) and expression (CC 11) as one output gain, each on the General MIDI
// curve of 40 log10(v / 127) dB, that is (v / 127)^2: 127 leaves the level as it is, 64
// lowers it by 11.9 dB, 0 silences it, and the two multiply.
inline float controller_gain(uint8_t volume, uint8_t expression) {
  const double v = volume / 127.0;
  const double e = expression / 127.0;
  return static_cast<float>(v * v * e * e);
}

inline constexpr int32_t kBendCentre = 8192;

// Semitones of a full bend: the General MIDI default, and the widest range taken. The
// machine's own pitch range is narrower, but a file or a player set up for a wide range
// still bends right up to it.
inline constexpr double kDefaultBendRange = 2.0;
inline constexpr double kMaxBendRange = 24.0;

// A pitch bend message's 14-bit value (data bytes LSB, MSB) as a fraction of the bend
// range: -1 at 0, none at 8192, +1 at 16383. The upward side is one step shorter, so it
// is scaled by 8191, and a full bend reaches the range both ways.
inline double bend_fraction(int32_t value) {
  const int32_t offset = value - kBendCentre;
  return offset >= 0 ? offset / 8191.0 : offset / 8192.0;
}
inline int32_t bend_value(uint8_t lsb, uint8_t msb) { return int32_t{msb} << 7 | lsb; }
