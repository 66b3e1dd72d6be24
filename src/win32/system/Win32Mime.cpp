#include "win32/system/Win32Mime.h"

#include <windows.h>

#include "model/TextHelpers.h"
#include "platform/win32/WideText.h"

namespace wisplets {
namespace {

constexpr DWORD kBufferChars = 260;

// The machine's MIME keys are only read, so they are opened for reading: a normal user has no
// write access to them and asking for it would make every lookup fail.
constexpr REGSAM kAccess = KEY_READ;

// Closes a registry key when it goes out of scope.
class CKeyCloser {
 public:
  explicit CKeyCloser(HKEY key) : key_(key) {}
  ~CKeyCloser() { RegCloseKey(key_); }
  CKeyCloser(const CKeyCloser&) = delete;
  CKeyCloser& operator=(const CKeyCloser&) = delete;

 private:
  HKEY key_;
};

// The "Extension" value of one content type's key, or empty when it has none.
std::u16string ExtensionOf(HKEY database, const wchar_t* contentType) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(database, contentType, 0, kAccess, &key) != ERROR_SUCCESS) {
    return std::u16string();
  }
  CKeyCloser closer(key);
  wchar_t value[kBufferChars] = {};
  // One unit is kept back so that the text always ends with a NUL, also when the stored
  // value has none.
  DWORD size = (kBufferChars - 1) * sizeof(wchar_t);
  if (RegQueryValueExW(key, L"Extension", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                       &size) != ERROR_SUCCESS) {
    return std::u16string();
  }
  return win32::FromWide(std::wstring(value));
}

}  // namespace

std::u16string CWin32MimeDatabase::ContentTypeForExtension(const std::u16string& extension) {
  if (extension.empty()) return std::u16string();
  HKEY database = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type", 0, kAccess, &database) !=
      ERROR_SUCCESS) {
    return std::u16string();
  }
  CKeyCloser closer(database);
  for (DWORD index = 0;; ++index) {
    wchar_t name[kBufferChars] = {};
    DWORD length = kBufferChars;
    if (RegEnumKeyExW(database, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return std::u16string();
    }
    if (EqualsNoCaseAscii(ExtensionOf(database, name), extension)) {
      return win32::FromWide(name, length);
    }
  }
}

}  // namespace wisplets
