// Text services of the system, one implementation per platform.
#pragma once

#include <string>

namespace wisplets::platform {

// The thread's narrow code page: the ANSI code page on Windows, UTF-8 on Linux. Characters
// without a narrow form become the code page's default character.
std::string ToNarrow(const std::u16string& text);
std::u16string FromNarrow(const std::string& bytes);

// The system's lower-casing of each UTF-16 unit (CharLowerW on Windows).
std::u16string ToLower(const std::u16string& text);

// The system's case-insensitive comparison (lstrcmpiW on Windows): true when equal.
bool EqualsNoCaseSystem(const std::u16string& a, const std::u16string& b);

}  // namespace wisplets::platform
