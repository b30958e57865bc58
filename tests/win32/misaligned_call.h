// Calls into the machine as a caller built by another compiler may: with the stack
// aligned to 4 bytes only, at a chosen offset from a 16-byte boundary.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)

// Calls `function` with `self` in ecx (thiscall; a plain function ignores it) and the
// `count` 32-bit words of `args` on the stack, the stack pointer at the call standing
// `misalign` bytes (0, 4, 8 or 12) above a 16-byte boundary. Answers eax.
extern "C" uint32_t zu_call_misaligned(const void* function, void* self, const uint32_t* args,
                                       int32_t count, int32_t misalign);

// The stack pointer's offset from a 16-byte boundary as a function called this way sees
// it right after the call, that is with the return address pushed.
extern "C" uint32_t zu_entry_offset();

#endif
