/*
 * Formats a message in two passes, so a line of any length reaches platform::WriteLogLine uncut.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace wisplets {

void Log(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  // The measuring pass uses up the list it is given, so the printing pass needs its own.
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length < 0) {
    va_end(args);
    return;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  platform::WriteLogLine(level, std::string(text.data(), static_cast<size_t>(length)));
}

}  // namespace wisplets
