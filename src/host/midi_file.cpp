// Reading Standard MIDI Files.
#include "host/midi_file.h"

#include <algorithm>
#include <new>
#include <string>

#include "host/song.h"

namespace {

// Decodes a Standard MIDI File held in memory into one list of events ordered by time. read()
// checks the header, walks the chunks and hands each track chunk to read_track(), which appends to
// the shared events_ and raises end_time_; a final sort merges the tracks. A broken rule throws a
// Stop that read() turns into the returned diagnostic, so a failed read yields no partial events.
// A reader serves for one call of read(), because the result takes events_ away.
class MidiReader {
 public:
  MidiReader(std::span<const uint8_t> bytes, std::string_view source)
      : bytes_(bytes), source_(source) {}

  Outcome<MidiFile> read();

 private:
  struct Stop {
    Diagnostic diagnostic;
  };
  // Leaves through an exception, so the nested parsing code needs no error returns. [[noreturn]]
  // lets quantity() end in a call to it without returning a value.
  [[noreturn]] void fail(uint64_t offset, std::string message) {
    throw Stop{diagnostic_at_byte(source_, offset, std::move(message))};
  }

  // The order of the two tests matters: with offset beyond end, the unsigned difference would wrap
  // to a huge number. A count of 0 passes at offset == end.
  void need(size_t offset, size_t count, size_t end, std::string_view what) {
    if (offset > end || end - offset < count) {
      fail(offset, "the file ends inside " + std::string(what));
    }
  }
  // There is no bounds check here: callers run need() over the bytes first. Each shifted byte is
  // widened beforehand, because a promoted int shifted by 24 could reach the sign bit.
  uint32_t be32(size_t offset) const {
    return uint32_t{bytes_[offset]} << 24 | uint32_t{bytes_[offset + 1]} << 16 |
           uint32_t{bytes_[offset + 2]} << 8 | bytes_[offset + 3];
  }
  uint16_t be16(size_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
  }
  // A variable-length quantity of at most four bytes, as the format allows.
  uint32_t quantity(size_t& offset, size_t end, std::string_view what) {
    const size_t start = offset;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (offset >= end) fail(offset, "the track ends inside " + std::string(what));
      const uint8_t b = bytes_[offset++];
      // Seven bits a byte, highest group first: 0x81 0x48 gives 1 << 7 | 0x48 = 200. Four bytes
      // reach at most 2^28 - 1, which fits the 32 bits.
      value = value << 7 | (b & 0x7Fu);
      if ((b & 0x80) == 0) return value;
    }
    fail(start, std::string(what) + " is longer than four bytes");
  }
  void add(MidiEvent event, size_t offset) {
    if (events_.size() >= kMaxMidiEvents) {
      fail(offset, "more than " + std::to_string(kMaxMidiEvents) + " events");
    }
    events_.push_back(event);
  }

  void read_track(size_t begin, size_t end, int track);

  std::span<const uint8_t> bytes_;
  std::string_view source_;
  std::vector<MidiEvent> events_;
  uint64_t end_time_ = 0;
};

void MidiReader::read_track(size_t begin, size_t end, int track) {
  size_t offset = begin;
  uint64_t time = 0;
  uint8_t running = 0;  // the status that data bytes continue; 0 when there is none
  while (true) {
    if (offset >= end) {
      fail(offset, "track " + std::to_string(track) + " ends without an end-of-track event");
    }
    // Delta times add up from 0 in each track, including those before events that are not stored.
    time += quantity(offset, end, "a delta time");
    if (offset >= end) fail(offset, "the track ends after a delta time");
    const size_t event_offset = offset;
    uint8_t status = bytes_[offset];
    if (status >= 0x80) {
      ++offset;
    } else if (running == 0) {
      fail(offset, "data byte " + std::to_string(status) + " without a running status");
    } else {
      // The byte just read is already the first data byte, so offset stays on it.
      status = running;
    }

    if (status == 0xFF) {
      running = 0;  // meta and system exclusive events cancel running status
      need(offset, 1, end, "a meta event");
      const uint8_t type = bytes_[offset++];
      const uint32_t length = quantity(offset, end, "a meta event length");
      need(offset, length, end, "a meta event");
      if (type == 0x2F) {
        // The song ends with its longest track, hence the maximum over the tracks read so far.
        end_time_ = std::max(end_time_, time);
        return;  // anything after the end of the track is not part of it
      }
      if (type == 0x51) {
        if (length != 3)
          fail(event_offset, "a tempo event must hold 3 bytes, not " + std::to_string(length));
        // Big-endian 24 bits: 0x07 0xA1 0x20 is 500000 microseconds, or 120 beats per minute.
        const uint32_t tempo =
            uint32_t{bytes_[offset]} << 16 | uint32_t{bytes_[offset + 1]} << 8 | bytes_[offset + 2];
        if (tempo == 0) fail(event_offset, "a tempo of 0 microseconds per beat");
        MidiEvent e;
        e.time = time;
        e.kind = MidiEvent::Kind::Tempo;
        e.microseconds_per_beat = tempo;
        add(e, event_offset);
      }
      // Steps over the payload by its declared length, which also passes over meta types that are
      // not stored.
      offset += length;
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      const uint32_t length = quantity(offset, end, "a system exclusive length");
      need(offset, length, end, "a system exclusive event");
      offset += length;
    } else if (status >= 0xF1) {
      // 0xF1..0xF6 and 0xF8..0xFE end up here; 0xF0, 0xF7 and 0xFF were taken above.
      fail(event_offset,
           "system message " + std::to_string(status) + " does not belong in a MIDI file");
    } else {
      running = status;
      const uint8_t kind = status & 0xF0;
      const size_t data_count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      need(offset, data_count, end, "a channel event");
      for (size_t i = 0; i < data_count; ++i) {
        if (bytes_[offset + i] >= 0x80) {
          fail(offset + i,
               "expected a data byte below 128, found " + std::to_string(bytes_[offset + i]));
        }
      }
      MidiEvent e;
      e.time = time;
      e.channel = status & 0x0F;
      e.data1 = bytes_[offset];
      e.data2 = data_count == 2 ? bytes_[offset + 1] : 0;
      offset += data_count;
      // Kinds 0xA0, 0xC0 and 0xD0 match no branch: their bytes are consumed and their time counts,
      // but no event is stored.
      if (kind == 0x90 && e.data2 > 0) {
        e.kind = MidiEvent::Kind::NoteOn;
        add(e, event_offset);
      } else if (kind == 0x80 || kind == 0x90) {
        e.kind = MidiEvent::Kind::NoteOff;
        add(e, event_offset);
      } else if (kind == 0xB0) {
        e.kind = MidiEvent::Kind::Controller;
        add(e, event_offset);
      } else if (kind == 0xE0) {
        e.kind = MidiEvent::Kind::PitchBend;
        add(e, event_offset);
      }
    }
  }
}

Outcome<MidiFile> MidiReader::read() {
  try {
    const size_t size = bytes_.size();
    if (size > kMaxInputBytes) {
      return diagnostic_in(
          source_, "larger than the limit of " + std::to_string(kMaxInputBytes >> 20) + " MiB");
    }
    need(0, 14, size, "the header chunk");
    if (be32(0) != 0x4D546864) fail(0, "not a MIDI file: expected 'MThd'");
    const uint32_t header_length = be32(4);
    if (header_length < 6)
      fail(4, "a header chunk of " + std::to_string(header_length) + " bytes; expected 6");
    need(8, header_length, size, "the header chunk");
    MidiFile file;
    file.format = be16(8);
    const uint16_t track_count = be16(10);
    const uint16_t division = be16(12);
    if (file.format > 1) {
      fail(8, "MIDI format " + std::to_string(file.format) + " is not supported; expected 0 or 1");
    }
    if (file.format == 0 && track_count != 1) {
      fail(10, "a format 0 file must hold one track, not " + std::to_string(track_count));
    }
    if (track_count == 0) fail(10, "the file holds no tracks");
    if (division & 0x8000)
      fail(12, "SMPTE time division is not supported; expected ticks per beat");
    if (division == 0) fail(12, "a division of 0 ticks per beat");
    file.ticks_per_beat = division;

    // A longer header is accepted and its extra bytes are skipped: a length of 6 puts the first
    // chunk at 14, a length of 10 at 18.
    size_t offset = 8 + size_t{header_length};
    int track = 0;
    // Chunks of other kinds do not advance the count, and whatever follows the last announced
    // track is not looked at.
    while (track < track_count) {
      // An exact end between chunks gets its own message; a remainder of 1 to 7 bytes fails in the
      // need() below.
      if (offset == size) {
        fail(offset, "the header announces " + std::to_string(track_count) +
                         " tracks, the file holds " + std::to_string(track));
      }
      need(offset, 8, size, "a chunk header");
      const uint32_t id = be32(offset);
      const uint32_t length = be32(offset + 4);
      need(offset + 8, length, size, "a chunk");
      if (id == 0x4D54726B) {  // MTrk; chunks of other kinds are skipped
        read_track(offset + 8, offset + 8 + length, track);
        ++track;
      }
      offset += 8 + size_t{length};
    }
    // The tracks were read one after the other: a stable sort by time merges them and
    // keeps the order of tracks and, within a track, of the file.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
    file.events = std::move(events_);
    file.end_time = end_time_;
    return file;
  } catch (const Stop& stop) {
    return stop.diagnostic;
  } catch (const std::bad_alloc&) {
    return diagnostic_in(source_, "out of memory while reading the MIDI file");
  }
}

}  // namespace

Outcome<MidiFile> read_midi_file(std::span<const uint8_t> bytes, std::string_view source) {
  MidiReader reader(bytes, source);
  return reader.read();
}
