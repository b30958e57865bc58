// Track allocation for notes.
#include "midi/note_allocator.h"

// Assigns keys to a fixed set of tracks by linear scans, with a counter as the measure of age.
// note_on and note_off advance the counter and stamp the track they touch, so the smallest stamp
// marks the oldest held note or the longest released track. A count of zero or less leaves no
// tracks, and note_on then answers -1.
NoteAllocator::NoteAllocator(int32_t track_count)
    : tracks_(static_cast<size_t>(track_count > 0 ? track_count : 0)) {}

NoteAllocator::Assignment NoteAllocator::note_on(uint32_t key) {
  ++clock_;
  const int32_t held = track_of(key);
  if (held >= 0) {
    // A repeated key counts as the newest note, so it is stolen last.
    tracks_[static_cast<size_t>(held)].stamp = clock_;
    return {held, false};
  }
  if (tracks_.empty()) return {-1, false};
  int32_t free_track = -1;
  int32_t oldest_held = -1;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const Track& t = tracks_[i];
    int32_t& best = t.held ? oldest_held : free_track;
    // Strictly older wins, so among equals the lowest track is taken.
    if (best < 0 || t.stamp < tracks_[static_cast<size_t>(best)].stamp) {
      best = static_cast<int32_t>(i);
    }
  }
  const bool stolen = free_track < 0;
  const int32_t track = stolen ? oldest_held : free_track;
  tracks_[static_cast<size_t>(track)] = Track{true, key, clock_};
  return {track, stolen};
}

int32_t NoteAllocator::note_off(uint32_t key) {
  const int32_t track = track_of(key);
  if (track >= 0) {
    ++clock_;
    Track& t = tracks_[static_cast<size_t>(track)];
    // The old key stays in place; track_of ignores it because it tests `held` first.
    t.held = false;
    t.stamp = clock_;
  }
  return track;
}

int32_t NoteAllocator::track_of(uint32_t key) const {
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].held && tracks_[i].key == key) return static_cast<int32_t>(i);
  }
  return -1;
}

void NoteAllocator::reset() {
  for (Track& t : tracks_) t = Track{};
  clock_ = 0;
}
