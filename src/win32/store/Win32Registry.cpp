#include "win32/store/Win32Registry.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/WideText.h"

namespace wisplets {
namespace {

constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

// Registry key names are at most 255 units long, so a name buffer far larger than that never
// helps; the cap keeps a caller's "no limit" from asking for a huge buffer.
constexpr size_t kMaxKeyNameChars = 1024;

// Value data is read in whole; a value that keeps growing while it is read is given up on
// after this many tries rather than looped on forever.
constexpr int kMaxReadAttempts = 8;

// Names sort as the registry orders subkeys: letters compared as capitals, so "_x" and "[y"
// come after every letter, in the same order as the other stores give.
char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool LessNoCaseAscii(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = FoldAscii(a[i]);
    const char16_t y = FoldAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

class CWin32RegKey : public IRegKey {
 public:
  enum class Ownership { Owned, Predefined };

  CWin32RegKey(HKEY key, Ownership ownership) : key_(key), ownership_(ownership) {}
  ~CWin32RegKey() override {
    if (ownership_ == Ownership::Owned) RegCloseKey(key_);
  }
  CWin32RegKey(const CWin32RegKey&) = delete;
  CWin32RegKey& operator=(const CWin32RegKey&) = delete;

  std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) override {
    std::wstring wide;
    if (!win32::ToWideName(path, wide)) return nullptr;
    HKEY key = nullptr;
    if (RegCreateKeyExW(key_, wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<CWin32RegKey>(key, Ownership::Owned);
  }

  std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) override {
    std::wstring wide;
    if (!win32::ToWideName(path, wide)) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(key_, wide.c_str(), 0, kAccess, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<CWin32RegKey>(key, Ownership::Owned);
  }

  bool QueryValue(const std::u16string& name, RegType& type, std::vector<uint8_t>& data) override {
    std::wstring wide;
    if (!win32::ToWideName(name, wide)) return false;
    DWORD size = 0;
    DWORD storedType = REG_NONE;
    if (RegQueryValueExW(key_, wide.c_str(), nullptr, &storedType, nullptr, &size) !=
        ERROR_SUCCESS) {
      return false;
    }
    // Another process may make the value longer between the calls; the registry then says
    // ERROR_MORE_DATA with the new size, and the read is tried again.
    std::vector<uint8_t> buffer;
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
      buffer.resize(size);
      DWORD got = size;
      const LONG result = RegQueryValueExW(key_, wide.c_str(), nullptr, &storedType,
                                           buffer.empty() ? nullptr : buffer.data(), &got);
      if (result == ERROR_SUCCESS) {
        buffer.resize(std::min<size_t>(got, buffer.size()));
        type = static_cast<RegType>(storedType);
        data.swap(buffer);
        return true;
      }
      if (result != ERROR_MORE_DATA) return false;
      size = std::max<DWORD>(got, size + 256);
    }
    return false;
  }

  bool SetValue(const std::u16string& name, RegType type,
                const std::vector<uint8_t>& data) override {
    std::wstring wide;
    if (!win32::ToWideName(name, wide) || data.size() > 0xFFFFFFFFu) return false;
    return RegSetValueExW(key_, wide.c_str(), 0, static_cast<DWORD>(type),
                          data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  bool DeleteValue(const std::u16string& name) override {
    std::wstring wide;
    return win32::ToWideName(name, wide) && RegDeleteValueW(key_, wide.c_str()) == ERROR_SUCCESS;
  }

  bool EnumValueNames(std::vector<std::u16string>& names) override {
    DWORD maxNameChars = 0;
    if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &maxNameChars, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    std::vector<wchar_t> buffer(maxNameChars + 1);
    std::vector<std::u16string> found;
    for (DWORD index = 0;;) {
      DWORD length = static_cast<DWORD>(buffer.size());
      const LONG result =
          RegEnumValueW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result == ERROR_MORE_DATA && buffer.size() < 32768) {
        buffer.resize(buffer.size() * 2);  // a longer name was added meanwhile
        continue;
      }
      if (result != ERROR_SUCCESS) return false;
      found.push_back(win32::FromWide(buffer.data(), length));
      ++index;
    }
    // The registry keeps values in the order they were written; callers get them by name.
    std::sort(found.begin(), found.end(), LessNoCaseAscii);
    names.swap(found);
    return true;
  }

  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) override {
    const size_t capacity = std::min(maxNameChars, kMaxKeyNameChars) + 1;
    std::vector<wchar_t> buffer(capacity);
    DWORD length = static_cast<DWORD>(capacity);
    if (RegEnumKeyExW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    name = win32::FromWide(buffer.data(), length);
    return true;
  }

  bool DeleteSubKey(const std::u16string& name) override {
    // An empty name would make the registry delete this key itself, not a subkey.
    std::wstring wide;
    if (name.empty() || !win32::ToWideName(name, wide)) return false;
    return RegDeleteKeyW(key_, wide.c_str()) == ERROR_SUCCESS;
  }

  bool DeleteSubKeyTree(const std::u16string& name) override {
    // An empty name would make the registry empty this key of everything below it.
    std::wstring wide;
    if (name.empty() || !win32::ToWideName(name, wide)) return false;
    return RegDeleteTreeW(key_, wide.c_str()) == ERROR_SUCCESS;
  }

 private:
  HKEY key_;
  Ownership ownership_;
};

}  // namespace

std::unique_ptr<IRegKey> CWin32Registry::OpenRoot(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser:
      return std::make_unique<CWin32RegKey>(HKEY_CURRENT_USER, CWin32RegKey::Ownership::Predefined);
  }
  return nullptr;
}

}  // namespace wisplets
