// A replaced global allocator for test programs: counts what the program obtains and
// releases, and can be told to fail. Link the zu_counting_heap object library to use it.
#pragma once

#include <cstddef>

struct HeapCounts {
  long live_blocks = 0;       // obtained and not yet released
  long long live_bytes = 0;
  long long peak_bytes = 0;   // the most live bytes so far
  bool watching = false;      // the counts below grow only while this is set
  long allocations = 0;
  long releases = 0;
  long table_blocks = 0;      // allocations of one wave table's size
  long fail_after = -1;       // allocations to grant before the next one fails; -1 never
};

extern HeapCounts heap_counts;
