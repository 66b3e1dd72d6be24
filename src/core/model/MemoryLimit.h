// The memory limit of the web processes: how much a page's process may use before WebKit
// starts to free its caches and collect garbage (the setting "memory_limit_mb").
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

inline constexpr uint32_t kDefaultMemoryLimitMb = 500;
// Below this a page's process would be under pressure all the time and spend it collecting.
inline constexpr uint32_t kSmallestMemoryLimitMb = 32;
// 1 TB; above it the number is surely a typing error and WebKit's own figures overflow.
inline constexpr uint32_t kLargestMemoryLimitMb = 1u << 20;

// The limit in megabytes a stored or environment text asks for: decimal digits, blanks
// around them allowed. "0" turns the limit off (0 is returned: WebKit's own rule of a share
// of the machine's memory then holds); a number outside the range is moved into it; any other
// text (empty, negative, a fraction, letters) gives the default, and says so in the log.
uint32_t MemoryLimitMbFromText(const std::u16string& text);

// The limit the setting in force asks for (Settings.h).
uint32_t MemoryLimitMb();

}  // namespace wisplets
