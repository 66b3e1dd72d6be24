// Helpers of the tests that make windows: the real program's resources and the pumping of this
// thread's messages while a window does its work.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace wisplets::testing {

// The resources of the real program, loaded as data.
HINSTANCE ProgramResources();

// Handles this thread's messages until `done` holds or a generous limit passes (which only
// keeps a broken build from hanging); returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 30000);

// Handles this thread's messages for `ms` milliseconds: what a window does meanwhile happens.
void PumpFor(DWORD ms);

// Handles the messages waiting now, without waiting for more.
void PumpWaiting();

// A window's rectangle on the screen.
RECT WindowRectOf(HWND window);

// A rectangle as text, so that a failure shows where the window was.
std::string Where(const RECT& rect);

}  // namespace wisplets::testing
