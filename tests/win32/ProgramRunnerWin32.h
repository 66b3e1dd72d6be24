// Starts the real wisplets.exe from a test running under Wine and waits for it to end.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace wisplets::testing {

// The program's Windows path (the build tells the test where it is).
std::wstring ProgramPath();

struct ProgramRun {
  bool started = false;
  bool ended = false;  // false: it was still running at the time-out and has been ended
  DWORD exitCode = 0;
};

// Runs the program with `arguments` after its quoted path, and the test's environment with
// `environment` (NAME, value) set on top. Waits at most `timeoutMs`.
ProgramRun RunProgram(const std::wstring& arguments,
                      const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                      DWORD timeoutMs = 30000);

}  // namespace wisplets::testing
