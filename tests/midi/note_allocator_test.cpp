// Track allocation: free tracks first, the least recently released first; steal the oldest note.
#include <gtest/gtest.h>

#include "midi/note_allocator.h"

namespace {

TEST(NoteAllocator, FreeTracksAreTakenInOrderBeforeAnyIsStolen) {
  NoteAllocator a(3);
  EXPECT_EQ(a.note_on(60).track, 0);
  EXPECT_EQ(a.note_on(64).track, 1);
  const auto third = a.note_on(67);
  EXPECT_EQ(third.track, 2);
  EXPECT_FALSE(third.stolen);
}

TEST(NoteAllocator, WithNoFreeTrackTheOldestNoteIsStolenAndForgotten) {
  NoteAllocator a(2);
  a.note_on(60);                  // track 0, oldest
  a.note_on(64);                  // track 1
  a.note_on(60 + 128);            // the same key on another channel is another note
  EXPECT_EQ(a.track_of(60), -1);  // stolen from track 0
  EXPECT_EQ(a.track_of(188), 0);
  EXPECT_EQ(a.note_off(60), -1);  // its note-off finds nothing to end
  const auto next = a.note_on(67);
  EXPECT_TRUE(next.stolen);
  EXPECT_EQ(next.track, 1);  // 64 is now the oldest
}

TEST(NoteAllocator, TheTrackReleasedLongestAgoIsReusedFirst) {
  NoteAllocator a(3);
  a.note_on(60);  // 0
  a.note_on(62);  // 1
  a.note_on(64);  // 2
  EXPECT_EQ(a.note_off(62), 1);
  EXPECT_EQ(a.note_off(60), 0);
  // Track 1 was released first: its tail has rung longest.
  EXPECT_EQ(a.note_on(65).track, 1);
  EXPECT_EQ(a.note_on(67).track, 0);
}

TEST(NoteAllocator, AHeldKeyStruckAgainKeepsItsTrack) {
  NoteAllocator a(4);
  a.note_on(60);
  a.note_on(62);
  const auto again = a.note_on(60);
  EXPECT_EQ(again.track, 0);
  EXPECT_FALSE(again.stolen);
  EXPECT_EQ(a.note_off(60), 0);
  EXPECT_EQ(a.note_off(60), -1);
}

TEST(NoteAllocator, ResetFreesEveryTrack) {
  NoteAllocator a(2);
  a.note_on(1);
  a.note_on(2);
  a.reset();
  EXPECT_EQ(a.track_of(1), -1);
  EXPECT_EQ(a.note_on(3).track, 0);
}

}  // namespace
