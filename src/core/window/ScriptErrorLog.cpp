#include "window/ScriptErrorLog.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "model/Utf.h"
#include "platform/Files.h"

namespace wisplets {
namespace {

// The time text of the C library's asctime as the Windows runtime writes it (day of the month
// with two digits), without the locale: "Wed Jan 02 02:03:55 1980" and a line feed.
std::string TimeText(const std::tm& time) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* weekday = time.tm_wday >= 0 && time.tm_wday < 7 ? kWeekdays[time.tm_wday] : "???";
  const char* month = time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[time.tm_mon] : "???";
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %lld\n", weekday, month,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                static_cast<long long>(time.tm_year) + 1900);
  return buffer;
}

std::string NumberLine(const char* label, int32_t value) {
  return std::string(label) + std::to_string(value) + "\n";
}

}  // namespace

std::string FormatScriptErrorEntry(const ScriptError& error, const std::tm& localTime) {
  std::string entry = "\n----- " + TimeText(localTime) + "\n";
  entry += NumberLine("line: ", error.line);
  entry += NumberLine("char: ", error.character);
  entry += NumberLine("code: ", error.code);
  entry += "msg : " + Utf16ToUtf8(error.message) + "\n";
  entry += "url : " + Utf16ToUtf8(error.url) + "\n";
  return entry;
}

bool AppendScriptError(const std::u16string& folder, const ScriptError& error,
                       const std::tm& localTime) {
  if (folder.empty()) return false;
  const std::string entry = FormatScriptErrorEntry(error, localTime);
  try {
    const std::filesystem::path path =
        std::filesystem::u8path(Utf16ToUtf8(platform::JoinPath(folder, kScriptErrorLogName)));
    // Append mode puts every write at the end of the file, so entries of several processes
    // writing at once do not overwrite each other.
    std::ofstream log(path, std::ios::binary | std::ios::app);
    if (!log) return false;
    log.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    log.close();
    return !log.fail();
  } catch (...) {
    return false;  // a path the system cannot take, or no memory: no entry
  }
}

std::tm LocalTimeNow() {
  // std::localtime shares one buffer in the C library; the lock keeps two callers of this
  // function from reading each other's result.
  static std::mutex mutex;
  const std::time_t now = std::time(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  const std::tm* local = std::localtime(&now);
  return local ? *local : std::tm{};
}

}  // namespace wisplets
