// The Windows side of the platform layer: library attach and the About box.
#include <windows.h>

#include "plugin/platform.h"

void show_message(const char* caption, const char* text) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}

MessageSink set_message_sink(MessageSink sink) { return sink; }

// The machine needs no per-thread set-up, so it asks not to hear of threads at all.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
