// Helpers of the tests that make windows: the real program's resources and the pumping of this
// thread's messages while a window does its work.
#pragma once

#include <windows.h>

#include <functional>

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

}  // namespace wisplets::testing
