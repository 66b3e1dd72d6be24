#include "fakes/ScopedEnv.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "model/Utf.h"
#endif

namespace wisplets::testing {
namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}
#endif

void PutNow(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wideName = Wide(name);
  // The C runtime's copy first: _wputenv_s removes the variable when given an empty value and
  // passes its change on to the process environment. The process environment then gets the
  // exact value, the empty text included.
  _wputenv_s(wideName.c_str(), value ? Wide(*value).c_str() : L"");
  SetEnvironmentVariableW(wideName.c_str(), value ? Wide(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

CScopedEnv::~CScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) PutNow(it->first, it->second);
}

void CScopedEnv::Put(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, Get(name));
  PutNow(name, value);
}

std::optional<std::string> CScopedEnv::Get(const std::string& name) {
#ifdef _WIN32
  const std::wstring wideName = Wide(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) {
    // Zero is both "not set" and, for an empty value, the length without the NUL.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], needed);
  buffer.resize(length < needed ? length : 0);
  return Utf16ToUtf8(std::u16string(buffer.begin(), buffer.end()));
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace wisplets::testing
