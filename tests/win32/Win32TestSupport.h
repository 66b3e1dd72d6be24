// Helpers shared by the tests of the Windows back end.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace wisplets::testing {

inline std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

inline std::wstring Wide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string DecimalText(unsigned long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

inline std::u16string CurrentFolderPath() {
  wchar_t buffer[MAX_PATH * 4] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return U16(std::wstring(buffer, length));
}

// Sets (or, with nothing, removes) a variable of the process environment for a test's scope,
// and restores it afterwards. The Win32 environment is what the back end reads.
class CScopedEnvVar {
 public:
  CScopedEnvVar(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed > 0) {
      std::vector<wchar_t> buffer(needed);
      const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
      saved_ = std::wstring(buffer.data(), length);
    }
    Put(value);
  }
  ~CScopedEnvVar() { Put(saved_); }
  CScopedEnvVar(const CScopedEnvVar&) = delete;
  CScopedEnvVar& operator=(const CScopedEnvVar&) = delete;

 private:
  void Put(const std::optional<std::wstring>& value) {
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }

  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// Makes a folder the current one for a test's scope.
class CScopedCurrentFolder {
 public:
  explicit CScopedCurrentFolder(const std::u16string& folder) : saved_(CurrentFolderPath()) {
    SetCurrentDirectoryW(Wide(folder).c_str());
  }
  ~CScopedCurrentFolder() { SetCurrentDirectoryW(Wide(saved_).c_str()); }
  CScopedCurrentFolder(const CScopedCurrentFolder&) = delete;
  CScopedCurrentFolder& operator=(const CScopedCurrentFolder&) = delete;

 private:
  std::u16string saved_;
};

}  // namespace wisplets::testing
