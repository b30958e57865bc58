// Building Standard MIDI Files byte by byte for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds Standard MIDI File images in memory. The event calls append to one track's buffer and
// return the track, so they chain; smf_file then wraps each buffer in a chunk with its length.
// Nothing is validated or added, so a track has an end event only if end() was called.
class SmfTrack {
 public:
  // A delta time, then the event's bytes exactly as given (so running status is the
  // caller's to use).
  SmfTrack& event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    quantity(delta);
    data_.insert(data_.end(), bytes);
    return *this;
  }
  // The tempo goes out as three bytes, highest first: 500000 is 0x07A120, so 07 A1 20. Bits above
  // the 24th are dropped.
  SmfTrack& tempo(uint32_t delta, uint32_t microseconds_per_beat) {
    return event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds_per_beat >> 16),
                         static_cast<uint8_t>(microseconds_per_beat >> 8),
                         static_cast<uint8_t>(microseconds_per_beat)});
  }
  SmfTrack& end(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
  SmfTrack& quantity(uint32_t value) {
    uint8_t bytes[5];
    int n = 0;
    // Seven-bit groups come lowest first and are written back in reverse: 200 gives 0x48 then
    // 0x01, so 0x81 0x48. The do loop gives zero its one byte.
    do {
      bytes[n++] = static_cast<uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (n > 0) {
      --n;
      data_.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
    }
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

inline void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> smf_file(uint16_t format, uint16_t division,
                                     const std::vector<SmfTrack>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  put_be(out, 6, 4);
  put_be(out, format, 2);
  put_be(out, static_cast<uint32_t>(tracks.size()), 2);
  put_be(out, division, 2);
  for (const SmfTrack& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, static_cast<uint32_t>(t.bytes().size()), 4);
    out.insert(out.end(), t.bytes().begin(), t.bytes().end());
  }
  return out;
}
