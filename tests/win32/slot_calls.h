// Calls into a machine through its operation table by slot index, as the host does:
// thiscall on 32-bit Windows, the plain member-call convention elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "misaligned_call.h"

#if defined(_WIN32)
#define ZU_THISCALL __attribute__((thiscall))
#else
#define ZU_THISCALL
#endif

struct SlotCalls {
  void* instance;
  // On 32-bit Windows, the stack's offset from a 16-byte boundary at every call: 0 as
  // GCC's own code keeps it, 4, 8 or 12 as a caller that keeps only 4-byte alignment may.
  int32_t misalign = 0;

  void* slot(int index) const {
    void** table;
    std::memcpy(&table, instance, sizeof table);
    return table[index];
  }

  template <typename Answer, typename... Args>
  Answer call(int index, Args... args) const {
#if defined(_WIN32) && defined(__i386__)
    if (misalign != 0) {
      static_assert(((sizeof(Args) == 4) && ...), "every slot argument is one 32-bit word");
      uint32_t words[sizeof...(Args) + 1] = {};
      int32_t n = 0;
      ((std::memcpy(&words[n++], &args, 4)), ...);
      const uint32_t eax = zu_call_misaligned(slot(index), instance, words, n, misalign);
      if constexpr (std::is_same_v<Answer, void>) {
        return;
      } else if constexpr (std::is_same_v<Answer, bool>) {
        return (eax & 0xffu) != 0;
      } else {
        Answer answer;
        std::memcpy(&answer, &eax, sizeof answer);
        return answer;
      }
    }
#endif
    using Function = Answer(ZU_THISCALL*)(void*, Args...);
    return reinterpret_cast<Function>(slot(index))(instance, args...);
  }

  void* destroy(int32_t flags) const { return call<void*>(0, flags); }
  void initialise() const { call<void>(1, int32_t{0}); }
  void tick() const { call<void>(2); }
  bool render(float* out, int32_t count) const { return call<bool>(3, out, count, int32_t{0}); }
  void stop() const { call<void>(5); }
  void set_track_count(int32_t count) const { call<void>(9, count); }
  const char* describe_value(uint32_t index, int32_t value) const {
    return call<const char*>(14, index, value);
  }

  // Header fields at the host's offsets: references are as wide as this process's.
  template <typename T>
  T field(std::size_t offset) const {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(instance) + offset, sizeof value);
    return value;
  }
  static constexpr std::size_t kRef = sizeof(void*);
  static constexpr std::size_t kGlobalValues = kRef;
  static constexpr std::size_t kTrackValues = 2 * kRef;
  static constexpr std::size_t kTiming = kRef == 4 ? 16 : 32;

  uint8_t* global_values() const { return field<uint8_t*>(kGlobalValues); }
  uint8_t* track_values() const { return field<uint8_t*>(kTrackValues); }
  void set_timing(const void* timing) const {
    std::memcpy(static_cast<uint8_t*>(instance) + kTiming, &timing, sizeof timing);
  }
};
