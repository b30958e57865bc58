// A replaced global allocator for test programs: counts what the program obtains and
// releases, and can be told to fail. Link the zu_counting_heap object library to use it.
#pragma once

#include <cstddef>

struct HeapCounts {
  static constexpr long kReleaseLog = 256;

  long live_blocks = 0;  // obtained and not yet released
  long long live_bytes = 0;
  long long peak_bytes = 0;  // the most live bytes so far
  long fail_after = -1;      // allocations to grant before the next one fails; -1 never

  // Kept only while watching, from zero at start_watching().
  bool watching = false;
  long allocations = 0;
  long table_blocks = 0;             // allocations of one wave table's size
  std::size_t first_other_size = 0;  // the first allocation of any other size
  long releases = 0;
  void* released[kReleaseLog] = {};  // the first blocks released

  void start_watching() {
    allocations = table_blocks = releases = 0;
    first_other_size = 0;
    watching = true;
  }
  void stop_watching() { watching = false; }
};

extern HeapCounts heap_counts;
