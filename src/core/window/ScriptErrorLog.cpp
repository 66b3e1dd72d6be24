#include "window/ScriptErrorLog.h"

#include <cstdio>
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

// The text cut to kMaxScriptErrorFieldUnits, never between the halves of a character.
std::string FieldText(const std::u16string& text) {
  if (text.size() <= kMaxScriptErrorFieldUnits) return Utf16ToUtf8(text);
  size_t cut = kMaxScriptErrorFieldUnits;
  if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return Utf16ToUtf8(text.substr(0, cut));
}

}  // namespace

std::string FormatScriptErrorEntry(const ScriptError& error, const std::tm& localTime,
                                   const std::u16string& source) {
  std::string entry = "\n----- " + TimeText(localTime) + "\n";
  if (!source.empty()) entry += "src : " + FieldText(source) + "\n";
  entry += NumberLine("line: ", error.line);
  entry += NumberLine("char: ", error.character);
  entry += NumberLine("code: ", error.code);
  entry += "msg : " + FieldText(error.message) + "\n";
  entry += "url : " + FieldText(error.url) + "\n";
  return entry;
}

bool AppendScriptError(const std::u16string& folder, const ScriptError& error,
                       const std::tm& localTime, const std::u16string& source) {
  if (folder.empty()) return false;
  const std::string entry = FormatScriptErrorEntry(error, localTime, source);
  const std::u16string path = platform::JoinPath(folder, kScriptErrorLogName);
  // Append mode puts every write at the end of the file, so entries of several processes
  // writing at once do not overwrite each other.
  platform::CFileWriter log;
  if (!log.Open(path, platform::CFileWriter::Mode::Append)) return false;
  const uint64_t size = log.Size();
  if (size > 0 && size + entry.size() > kMaxScriptErrorLogBytes) {
    log.Close();
    platform::RenameFileReplacing(path, platform::JoinPath(folder, kOlderScriptErrorLogName));
    if (!log.Open(path, platform::CFileWriter::Mode::Append)) return false;
  }
  const bool written = log.Write(reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
  return log.Close() && written;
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
