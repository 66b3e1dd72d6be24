#include "model/TextHelpers.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/MimeDatabase.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

// Replaces every occurrence of `part` by nothing in one left-to-right pass, the way a plain
// replace-all does: text that only forms `part` after a removal is left alone.
std::u16string RemoveAll(const std::u16string& text, const std::u16string& part) {
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (;;) {
    const size_t found = text.find(part, from);
    if (found == std::u16string::npos) break;
    out.append(text, from, found - from);
    from = found + part.size();
  }
  out.append(text, from, std::u16string::npos);
  return out;
}

bool IsNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' ||
         c == u'_' || c == u'.';
}

bool IsAsciiAlphanumeric(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

void AppendPercentByte(std::u16string& out, unsigned value) {
  static const char16_t kHex[] = u"0123456789abcdef";
  out += u'%';
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

std::u16string WidenAscii(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::mutex g_tempCounterMutex;
uint64_t g_tempCounter = 0;

uint64_t NextTempCounter() {
  std::lock_guard<std::mutex> lock(g_tempCounterMutex);
  return ++g_tempCounter;
}

}  // namespace

SplitAddress SplitUrl(const std::u16string& address) {
  std::u16string rest = address;
  const size_t scheme = rest.find(u"://");
  if (scheme != std::u16string::npos) rest.erase(0, scheme + 3);
  const size_t slash = rest.find(u'/');
  if (slash == std::u16string::npos) return {rest, std::u16string()};
  return {rest.substr(0, slash), rest.substr(slash + 1)};
}

std::u16string UrlToName(const std::u16string& address) {
  std::u16string name = platform::ToLower(address);
  for (const char16_t* part : {u"www.", u"http://", u".com", u".org", u".net"}) {
    name = RemoveAll(name, part);
  }
  for (char16_t& c : name) {
    if (!IsNameCharacter(c)) c = u'_';
  }
  return name;
}

std::u16string UrlEncode(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() * 3);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (IsAsciiAlphanumeric(c)) {
      out += c;
    } else if (c <= 0xFF) {
      AppendPercentByte(out, c);
    } else {
      // Beyond Latin-1 a single byte cannot carry the unit, so the character's UTF-8 bytes
      // are sent, as browsers encode query text. A surrogate pair is one character; a lone
      // surrogate becomes U+FFFD through the UTF-8 conversion.
      std::u16string character(1, c);
      if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
        character += text[++i];
      }
      for (unsigned char byte : Utf16ToUtf8(character)) AppendPercentByte(out, byte);
    }
  }
  return out;
}

long FindNoCase(const std::u16string& text, const std::u16string& part) {
  const size_t found = platform::ToLower(text).find(platform::ToLower(part));
  return found == std::u16string::npos ? -1 : static_cast<long>(found);
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return platform::ToLower(text.substr(0, prefix.size())) == platform::ToLower(prefix);
}

bool EndsWithNoCase(const std::u16string& text, const std::u16string& suffix) {
  if (suffix.size() > text.size()) return false;
  return platform::ToLower(text.substr(text.size() - suffix.size())) == platform::ToLower(suffix);
}

bool EqualsNoCaseAscii(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

std::u16string FileNameOfPath(const std::u16string& path, PathSeparators separators) {
  const bool backslashSeparates =
      separators == PathSeparators::SlashOrBackslash || platform::kPathSeparator == u'\\';
  const size_t last = path.find_last_of(backslashSeparates ? u"\\/" : u"/");
  if (last == std::u16string::npos) return path;
  return path.substr(last + 1);
}

std::u16string MimeTypeForFile(const std::u16string& fileName) {
  const size_t dot = fileName.rfind(u'.');
  if (dot == std::u16string::npos) return std::u16string();
  IMimeDatabase* mime = CurrentServices().mime;
  if (mime == nullptr) return std::u16string();
  return mime->ContentTypeForExtension(fileName.substr(dot));
}

std::u16string ReadFileText(const std::u16string& path) {
  // A file too large for the copies made here reads as unreadable, like any other failure.
  try {
    std::string narrow;
    {
      std::vector<uint8_t> bytes;
      if (platform::ReadFileBytesUpTo(path, kMaxTextFileBytes, bytes) !=
          platform::ReadOutcome::Read) {
        return std::u16string();
      }
      const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
      narrow.assign(bytes.begin(), zero);
    }
    return platform::FromNarrow(narrow);
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

std::u16string MakeTempFileName() {
  std::u16string folder = platform::GetTempFolder();
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') {
    folder += platform::kPathSeparator;
  }
  const std::u16string prefix = u"wisplets-" +
                                WidenAscii(std::to_string(platform::GetProcessId())) + u"-" +
                                WidenAscii(std::to_string(platform::GetMainThreadId())) + u"-";
  // Every try takes the next number of the process-wide counter, so threads that ask at the
  // same moment never get the same name. The loop ends because a folder holds finitely many
  // names and each try moves past one of them.
  for (;;) {
    std::u16string candidate = folder + prefix + WidenAscii(std::to_string(NextTempCounter()));
    if (!platform::PathExists(candidate)) return candidate;
  }
}

}  // namespace wisplets
