// Plays a byte stream as the host's calls on one fresh machine and checks every answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The stream: a header of 7 bytes (track count, then the sample rate and samples per tick
// for the first initialise, 3 bytes each), then actions, each an opcode byte (taken
// modulo kActionCount) and its operands. The blocks start at the parameter defaults with
// no notes, as the host writes its first tick; numbers are little-endian.
enum class HostAction : uint8_t {
  kWriteGlobalBlock,  // 57 bytes, the whole block as they stand
  kWriteParameter,    // index (mod 38), form (mod 4: no-value, in range, raw, an end), 2 bytes
  kWriteTrackRow,     // track (mod 16), form (mod 3: raw, a note, a note end), 3 bytes
  kTick,              // flags: bit 0 writes no-values into the blocks afterwards
  kRender,            // count, 2 bytes (mod 4097)
  kRenderRepeated,    // count, 2 bytes (mod 4097), repeats (mod 64, plus 1)
  kSetTrackCount,     // any 32-bit count
  kStop,
  kInitialise,     // sample rate 1..768000, samples per tick 1..1000000, 3 bytes each
  kSetTickLength,  // samples per tick, 3 bytes, without a new initialise
  kDescribeValue,  // form, index (4 bytes), value (4 bytes)
  kRunCommand,     // any 32-bit index
  kActionCount
};

// Samples one stream may render, so that one input stays quick under the sanitizers.
inline constexpr int64_t kSessionSampleBudget = 1 << 15;

// What the stream may send. The full scope is anything the blocks can hold and every
// sample rate from 1 Hz; the host scope is what our own host writes from a song: every
// field within its parameter's range or at its no-value, track rows of real notes, note
// ends, velocities and delays, and sample rates from 8000 Hz, the least a song may ask.
enum class SessionScope { kFull, kHostRanges };

// Plays the stream; answers the first broken promise, with the action that broke it, or
// an empty text. A crash or undefined behaviour is left to the sanitizers.
std::string play_machine_session(const uint8_t* data, std::size_t size,
                                 SessionScope scope = SessionScope::kFull);

// What is wrong with a block that render filled and answered for, or an empty text: every
// sample finite, not subnormal and within `bound`, and false only for all zeros.
std::string check_rendered_block(const float* out, int32_t count, bool answer, double bound);

// What is wrong with a describe_value answer, or an empty text: null for the track
// parameters and unknown indexes, otherwise a NUL-terminated text, within the shared
// text buffer when it points there.
std::string check_value_text(uint32_t index, const char* text);
