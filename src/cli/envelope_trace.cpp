// An envelope run as a voice runs it, sample by sample over one note.
#include "cli/envelope_trace.h"

#include <algorithm>

#include "voice/chunk_size.h"
#include "voice/envelope.h"

std::vector<float> trace_envelope(const EnvelopeSettings& settings, int32_t hold, int32_t total) {
  Envelope envelope(settings);
  envelope.start();
  std::vector<float> values(static_cast<size_t>(std::max(0, total)), 0.0f);
  for (int32_t done = 0; done < total;) {
    if (done == hold) envelope.release();
    // Blocks end at the release, as a voice's chunk ends at a trigger.
    const int32_t until = done < hold ? hold : total;
    const int32_t count = std::min(kChunkSize, until - done);
    envelope.render_block(values.data() + done, count);
    done += count;
  }
  return values;
}
