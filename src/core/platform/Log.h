// The program's log: failures that no window shows (a server that did not start, a script that
// could not run, a transfer that failed, a store that cannot be opened) are written here. On
// Linux the lines go to GLib's structured log with the domain "wisplets" (the journal, or
// standard error; G_MESSAGES_DEBUG=wisplets shows the debug lines too); on Windows to
// OutputDebugStringW (WINEDEBUG=+debugstr shows them under Wine).
//
// Do not log stored values, page content, addresses with their query or anything else a user
// or a site may consider secret: say what failed and why, in the system's words.
#pragma once

#include <string>

namespace wisplets {

enum class LogLevel {
  Warning,  // something failed that the user or the next run will notice
  Info,     // something worth knowing happened (a delay, a retry)
  Debug,    // detail for whoever looks into a problem
};

// GCC's gnu_printf keeps mingw-w64 from checking the formats against Microsoft's printf;
// clang (the fuzz build) knows only printf.
#if defined(__clang__)
#define WISPLETS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define WISPLETS_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#endif

// Formats like printf (UTF-8 text) and writes one line.
void Log(LogLevel level, const char* format, ...) WISPLETS_PRINTF_FORMAT(2, 3);

namespace platform {
// Writes one formatted line to the system's log (one implementation per OS).
void WriteLogLine(LogLevel level, const std::string& utf8Line);
}  // namespace platform

}  // namespace wisplets
