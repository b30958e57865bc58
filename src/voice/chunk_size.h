// The largest block any voice unit renders at once.
#pragma once

#include <cstdint>

// Every block buffer inside a voice holds this many floats; the render pass splits the
// host's block into chunks of at most this size.
inline constexpr int32_t kChunkSize = 32;
