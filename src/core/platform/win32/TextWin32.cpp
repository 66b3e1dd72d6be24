// Text services of Windows: the thread's ANSI code page and the system's case rules.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/Text.h"
#include "platform/win32/WideText.h"

namespace wisplets::platform {

std::string ToNarrow(const std::u16string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const std::wstring wide = win32::ToWide(text);
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written = WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), length, &bytes[0], needed,
                                          nullptr, nullptr);
  if (written <= 0) return std::string();
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

std::u16string FromNarrow(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::u16string();
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return std::u16string();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, &wide[0], needed);
  if (written <= 0) return std::u16string();
  wide.resize(static_cast<size_t>(written));
  return win32::FromWide(wide);
}

std::u16string ToLower(const std::u16string& text) {
  // CharLowerBuffW works on a counted buffer, so NUL units inside the text are kept and the
  // units after them are lower-cased too.
  std::wstring wide = win32::ToWide(text);
  size_t done = 0;
  while (done < wide.size()) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 0x7FFFFFFF));
    CharLowerBuffW(&wide[done], part);
    done += part;
  }
  return win32::FromWide(wide);
}

bool EqualsNoCaseSystem(const std::u16string& a, const std::u16string& b) {
  // lstrcmpiW stops at the first NUL, so texts holding NULs are compared piece by piece:
  // equal only when they have the same NULs and every piece between them compares equal.
  size_t startA = 0;
  size_t startB = 0;
  for (;;) {
    const size_t endA = std::min(a.find(u'\0', startA), a.size());
    const size_t endB = std::min(b.find(u'\0', startB), b.size());
    const std::wstring pieceA = win32::ToWide(a.substr(startA, endA - startA));
    const std::wstring pieceB = win32::ToWide(b.substr(startB, endB - startB));
    if (lstrcmpiW(pieceA.c_str(), pieceB.c_str()) != 0) return false;
    const bool lastA = endA == a.size();
    const bool lastB = endB == b.size();
    if (lastA || lastB) return lastA && lastB;
    startA = endA + 1;
    startB = endB + 1;
  }
}

}  // namespace wisplets::platform
