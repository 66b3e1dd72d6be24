// Helpers shared by the tests of the Windows back end.
#pragma once

#include <windows.h>

#include <string>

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
