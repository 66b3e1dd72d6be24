// The log on Windows: each line goes to the debugger through OutputDebugStringW, prefixed with
// the program's name, as Windows programs without a console report what nobody sees.
#include <windows.h>

#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets::platform {

void WriteLogLine(LogLevel level, const std::string& utf8Line) {
  const char* prefix = level == LogLevel::Warning ? "wisplets: warning: "
                       : level == LogLevel::Info  ? "wisplets: "
                                                  : "wisplets: debug: ";
  const std::u16string line = Utf8ToUtf16(prefix + utf8Line + "\n");
  OutputDebugStringW(reinterpret_cast<const wchar_t*>(line.c_str()));
}

}  // namespace wisplets::platform
