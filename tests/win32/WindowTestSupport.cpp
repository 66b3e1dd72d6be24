/*
 * Loads the program's file as data and polls this thread's message queue, both timed pumps sharing
 * one non-blocking drain.
 */
#include "WindowTestSupport.h"

#include "ProgramRunnerWin32.h"

namespace wisplets::testing {

HINSTANCE ProgramResources() {
  // Loaded on the first call only; later calls reuse the handle, even a null one.
  static HMODULE module = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return module;
}

void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
  const ULONGLONG end = GetTickCount64() + limitMs;
  for (;;) {
    PumpWaiting();
    // Tested before the clock, so even a zero limit gets one pass.
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    // Wakes on input or after 20 ms, so conditions that no message announces are still rechecked.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  // The spare second lets the condition end the wait: 200 stops near 200 ms, below its 1200 limit.
  PumpUntil([&] { return GetTickCount64() - start >= ms; }, ms + 1000);
}

RECT WindowRectOf(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

std::string Where(const RECT& rect) {
  return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ")-(" +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")";
}

}  // namespace wisplets::testing
