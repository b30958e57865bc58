// MIDI keys and velocities as the machine's note and velocity bytes.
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
