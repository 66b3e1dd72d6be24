// Text services on Linux: the narrow code page is UTF-8, and lower-casing follows GLib's
// Unicode tables one UTF-16 unit at a time, as CharLowerW does on Windows.
#include <glib.h>

#include "model/Utf.h"
#include "platform/Text.h"

namespace wisplets::platform {

std::string ToNarrow(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

std::u16string FromNarrow(const std::string& bytes) {
  return Utf8ToUtf16(bytes);
}

std::u16string ToLower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& unit : lower) {
    // Surrogates are halves of a character and have no case of their own. A lower-case form
    // that needs two units (none exists today) would change the text's length, which the
    // per-unit searches rely on, so such a unit is left as it is.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const gunichar folded = g_unichar_tolower(unit);
    if (folded < 0xD800 || (folded > 0xDFFF && folded <= 0xFFFF)) {
      unit = static_cast<char16_t>(folded);
    }
  }
  return lower;
}

bool EqualsNoCaseSystem(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && ToLower(a) == ToLower(b);
}

}  // namespace wisplets::platform
