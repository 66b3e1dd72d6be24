/*
 * Turns the memory limit setting's text into megabytes: blanks are trimmed, digits accumulated,
 * and the outcome is the default, zero or a clamped number.
 */
#include "model/MemoryLimit.h"

#include <algorithm>

#include "model/Settings.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

uint32_t MemoryLimitMbFromText(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  // Empty or all-blank text skips the loop and ends at the default.
  bool valid = begin < end;
  uint64_t value = 0;
  for (size_t i = begin; valid && i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') {
      valid = false;
      break;
    }
    // Saturates instead of overflowing; anything this large is clamped below anyway.
    value = std::min<uint64_t>(value * 10 + (text[i] - u'0'), uint64_t{1} << 40);
  }
  if (!valid) {
    Log(LogLevel::Warning, "The memory limit \"%s\" is not a number of megabytes: using %u",
        Utf16ToUtf8(text).c_str(), kDefaultMemoryLimitMb);
    return kDefaultMemoryLimitMb;
  }
  // Must precede the clamp, which would raise 0 to 32.
  if (value == 0) return 0;
  // "8" gives 32 and "2000000" gives 1048576; the upper bound keeps the narrowing lossless.
  return static_cast<uint32_t>(
      std::clamp<uint64_t>(value, kSmallestMemoryLimitMb, kLargestMemoryLimitMb));
}

// Keeps no result, so an invalid text is logged on every call.
uint32_t MemoryLimitMb() {
  return MemoryLimitMbFromText(GetSetting(Setting::MemoryLimitMb));
}

}  // namespace wisplets
