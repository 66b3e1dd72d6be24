// Process and environment services of Windows.
#include <objbase.h>
#include <windows.h>

#include <vector>

#include "platform/System.h"
#include "platform/win32/WideText.h"

namespace wisplets::platform {
namespace {

// Static initialisers run on the thread that starts the program, before WinMain or main, so
// this records the main thread's id even when it is first asked for on another thread.
const DWORD g_mainThreadId = GetCurrentThreadId();

// Windows paths and environment values never exceed 32767 units; beyond that a growing buffer
// would only mean a broken call.
constexpr DWORD kMaxTextUnits = 32768;

}  // namespace

std::u16string GetExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return std::u16string();
    // A full buffer means the path was cut; try again with a larger one.
    if (length < size) return win32::FromWide(buffer.data(), length);
    if (size >= kMaxTextUnits) return std::u16string();
    buffer.resize(size * 2);
  }
}

std::optional<std::u16string> GetEnv(const std::u16string& name) {
  std::wstring wideName;
  if (name.empty() || !win32::ToWideName(name, wideName)) return std::nullopt;
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
    if (length == 0) {
      // 0 is both "not set" and "set to the empty text"; the error code tells them apart.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();
    }
    if (length < size) return win32::FromWide(buffer.data(), length);
    // Too small: `length` is the size needed, its NUL included. The value may grow between
    // the calls, so this loops.
    if (length > kMaxTextUnits) return std::nullopt;
    buffer.resize(length);
  }
}

uint32_t GetProcessId() {
  return GetCurrentProcessId();
}

uint32_t GetMainThreadId() {
  return g_mainThreadId;
}

std::u16string NewGuidText() {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return std::u16string();
  wchar_t text[40] = {};
  const int length = StringFromGUID2(guid, text, 40);
  if (length <= 1) return std::u16string();
  return win32::FromWide(text, static_cast<size_t>(length - 1));  // without its NUL
}

void SleepMilliseconds(uint32_t ms) {
  Sleep(ms);
}

}  // namespace wisplets::platform
