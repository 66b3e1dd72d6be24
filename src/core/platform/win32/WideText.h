// Conversions between the core's UTF-16 text and the wide strings of the Win32 API. On Windows
// wchar_t is a UTF-16 unit, so the conversions are plain copies.
#pragma once

#include <string>

namespace wisplets::win32 {

inline std::wstring ToWide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, size_t length) {
  return std::u16string(text, text + length);
}

inline std::u16string FromWide(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

// A name or path for an API that takes a NUL-terminated string. A text holding a NUL would
// silently name something else (the part before the NUL), so it is refused: false.
inline bool ToWideName(const std::u16string& text, std::wstring& wide) {
  if (text.find(u'\0') != std::u16string::npos) return false;
  wide = ToWide(text);
  return true;
}

}  // namespace wisplets::win32
