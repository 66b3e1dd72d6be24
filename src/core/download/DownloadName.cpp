/*
 * Turns the name proposed for a download into one the download folder can hold, and words its size
 * and progress. A proposed name is first cleaned, then numbered until the caller's test finds it
 * free, and both steps agree on what counts as an extension. No state is kept, and the disk is
 * reached only through the test that the caller passes in.
 */
#include "download/DownloadName.h"

#include <cstdio>

#include "model/Utf.h"

namespace wisplets {
namespace {

// Extensions longer than this are taken as part of the name when a name is cut or numbered:
// "notes.of the meeting" has no extension worth keeping.
constexpr size_t kMaxExtensionUnits = 16;

// Widens byte by byte, which is right only for ASCII; the callers pass digits and fixed unit
// texts.
std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Where the extension starts (its dot), or npos. A leading dot is never one.
size_t ExtensionStart(const std::u16string& name) {
  // The last dot decides, so "a.tar.gz" has the extension ".gz". The length compared includes the
  // dot, which leaves at most 15 units after it.
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0 || name.size() - dot > kMaxExtensionUnits) {
    return std::u16string::npos;
  }
  return dot;
}

// `stem` without its last character (a surrogate pair as one).
void DropLastCharacter(std::u16string& stem) {
  if (stem.empty()) return;
  stem.pop_back();
  // A high surrogate left at the end has just lost its second half and would be invalid alone.
  if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
}

bool IsTrimmed(char16_t c) {
  return c == u'.' || c == u' ';
}

}  // namespace

std::u16string CleanDownloadName(const std::u16string& suggested) {
  // Both separators count on every platform. A name that ends in one leaves nothing and becomes
  // "download" at the end.
  const size_t slash = suggested.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? suggested : suggested.substr(slash + 1);
  for (char16_t& c : name) {
    if (c < 0x20 || c == 0x7F) c = u'_';
  }
  size_t first = 0;
  while (first < name.size() && IsTrimmed(name[first])) ++first;
  size_t last = name.size();
  while (last > first && IsTrimmed(name[last - 1])) --last;
  name = name.substr(first, last - first);
  // The limit is in UTF-8 bytes, not units: 100 characters of three bytes each make 300 bytes and
  // are cut.
  if (Utf16ToUtf8(name).size() > kMaxDownloadNameBytes) {
    const size_t dot = ExtensionStart(name);
    const std::u16string extension = dot == std::u16string::npos ? u"" : name.substr(dot);
    std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    // Only the stem shrinks, measured together with the extension: 300 letters plus ".pdf" end as
    // 196 letters plus ".pdf". Blanks and dots that the cut exposes before the extension are then
    // dropped too.
    while (!stem.empty() && Utf16ToUtf8(stem + extension).size() > kMaxDownloadNameBytes) {
      DropLastCharacter(stem);
    }
    while (!stem.empty() && IsTrimmed(stem.back())) stem.pop_back();
    name = stem.empty() ? u"" : stem + extension;
  }
  return name.empty() ? u"download" : name;
}

std::u16string NumberedDownloadName(const std::u16string& name, uint32_t n) {
  if (n == 0) return name;
  const std::u16string number = u" (" + Ascii(std::to_string(n)) + u")";
  const size_t dot = ExtensionStart(name);
  if (dot == std::u16string::npos) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::u16string UniqueDownloadName(const std::u16string& name,
                                  const std::function<bool(const std::u16string&)>& taken) {
  // Number 0 tries the plain name first, and the last try is " (9999)".
  for (uint32_t n = 0; n < 10000; ++n) {
    std::u16string candidate = NumberedDownloadName(name, n);
    if (!taken(candidate)) return candidate;
  }
  return std::u16string();
}

std::u16string ReadableSize(uint64_t bytes) {
  if (bytes < 1024) return Ascii(std::to_string(bytes)) + u" bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // The bound on the unit keeps the index inside the table, so sizes beyond TB stay in TB: 1536
  // bytes give "1.5 KB", 5000 TB give "5000.0 TB".
  while (value >= 1024.0 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f %s", value, kUnits[unit]);
  return Ascii(text);
}

std::u16string DownloadProgressText(const std::u16string& name, size_t count, uint64_t received,
                                    uint64_t total) {
  // With several files the name is not used.
  const std::u16string what = count > 1 ? Ascii(std::to_string(count)) + u" files" : name;
  std::u16string amount;
  if (total > 0) {
    // A server may send more than it announced; the share never passes 100.
    const uint64_t percent = received >= total
                                 ? 100
                                 : static_cast<uint64_t>(static_cast<double>(received) * 100.0 /
                                                         static_cast<double>(total));
    amount = Ascii(std::to_string(percent)) + u"%";
  } else {
    amount = ReadableSize(received);
  }
  return u"Downloading " + what + u": " + amount;
}

}  // namespace wisplets
