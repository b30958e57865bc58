// Which track plays which key: a free track first, otherwise the oldest note is stolen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Independent of any file format, so that live MIDI can use it too. Allocation happens
// only at construction; note_on and note_off do no more than scan the tracks.
class NoteAllocator {
 public:
  explicit NoteAllocator(int32_t track_count);

  struct Assignment {
    int32_t track;
    bool stolen;  // the track was holding another key, which is now forgotten
  };

  // A key (any identifier, such as channel x 128 + note) starts sounding. A key that is
  // already held keeps its track. Otherwise the free track released longest ago is
  // taken, so that recent release tails ring on; with none free, the oldest note.
  Assignment note_on(uint32_t key);
  // The track that was holding the key, which is free from now on; -1 when the key is
  // not held (never started, already ended, or stolen).
  int32_t note_off(uint32_t key);
  // The track holding a key, or -1.
  int32_t track_of(uint32_t key) const;
  // Every track free, as after construction.
  void reset();
  int32_t track_count() const { return static_cast<int32_t>(tracks_.size()); }

 private:
  struct Track {
    bool held = false;
    uint32_t key = 0;
    uint64_t stamp = 0;  // when the track was last started or released
  };
  std::vector<Track> tracks_;
  uint64_t clock_ = 0;
};
