// The log on Windows: each line goes to the debugger, prefixed with the program's name, as
// Windows programs without a console report what nobody sees. The line is sent in the ANSI
// code page through OutputDebugStringA: debuggers take both forms, and Wine's debug channel
// (WINEDEBUG=+debugstr) shows only this one; characters outside the code page become its
// default character.
#include <windows.h>

#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace wisplets::platform {

void WriteLogLine(LogLevel level, const std::string& utf8Line) {
  const char* prefix = level == LogLevel::Warning ? "wisplets: warning: "
                       : level == LogLevel::Info  ? "wisplets: "
                                                  : "wisplets: debug: ";
  const std::string line = ToNarrow(Utf8ToUtf16(prefix + utf8Line + "\n"));
  OutputDebugStringA(line.c_str());
}

}  // namespace wisplets::platform
