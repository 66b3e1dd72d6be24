// The page script error log: one entry per script error of a site page, appended to
// js.error.log in the application data folder. An entry is an empty line, a dash line with
// the local time, an empty line and five value lines:
//
//   (empty line)
//   ----- Wed Jan 02 02:03:55 1980
//   (empty line)
//   line: 12
//   char: 5
//   code: 0
//   msg : 'x' is undefined
//   url : http://site.test/page
//
// An entry that names its source (a notification popup's) has one more line, "src : " and the
// source, right after the dash line's empty line.
//
// Lines end in a line feed; texts are written as UTF-8.
//
// A page can raise errors without end, so the log is kept small: a message or address longer
// than kMaxScriptErrorFieldUnits is cut there, and when an entry would take js.error.log past
// kMaxScriptErrorLogBytes, the file becomes js.error.log.1 (replacing the older one) and a new
// js.error.log begins. Only a regular file is written, and opening it never waits (a FIFO at
// the name is refused).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace wisplets {

// One script error of a site page, as the browser reports it.
struct ScriptError {
  int32_t line = 0;
  int32_t character = 0;
  int32_t code = 0;
  std::u16string message;
  std::u16string url;
};

inline constexpr char16_t kScriptErrorLogName[] = u"js.error.log";
inline constexpr char16_t kOlderScriptErrorLogName[] = u"js.error.log.1";
inline constexpr uint64_t kMaxScriptErrorLogBytes = uint64_t{1} << 20;
inline constexpr size_t kMaxScriptErrorFieldUnits = 16 * 1024;

// One entry, with `localTime` written as the 24-character time text (English weekday and
// month abbreviations, whatever the locale).
// A non-empty `source` adds the "src : " line.
std::string FormatScriptErrorEntry(const ScriptError& error, const std::tm& localTime,
                                   const std::u16string& source = std::u16string());

// Appends one entry to js.error.log in `folder`. False when `folder` is empty or the file
// cannot be written; nothing is reported to anyone.
bool AppendScriptError(const std::u16string& folder, const ScriptError& error,
                       const std::tm& localTime, const std::u16string& source = std::u16string());

// The current local time.
std::tm LocalTimeNow();

}  // namespace wisplets
