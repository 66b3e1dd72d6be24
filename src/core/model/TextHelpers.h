// Small operations on addresses, texts and local files shared across the program.
//
// Two kinds of case folding are used and they differ outside ASCII: the *NoCase searches and
// tests lower-case both texts with the system's lower-casing, while EqualsNoCaseAscii folds
// only A to Z.
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

struct SplitAddress {
  std::u16string host;  // may still carry a port or user information
  std::u16string path;  // without the leading "/"
};

// Drops everything up to and including the first "://", then splits at the first "/".
SplitAddress SplitUrl(const std::u16string& address);

// A display name derived from an address: lower-cased, "www.", "http://", ".com", ".org",
// ".net" removed in that order, every other character outside [a-z0-9 -_.] replaced by "_".
std::u16string UrlToName(const std::u16string& address);

// Percent-encodes every UTF-16 unit that is not an ASCII letter or digit, with lower-case
// hexadecimal digits. Units above 0xFF are encoded as the UTF-8 bytes of their character.
std::u16string UrlEncode(const std::u16string& text);

// Index of the first occurrence of `part` in `text` ignoring case, or -1.
long FindNoCase(const std::u16string& text, const std::u16string& part);
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix);
bool EndsWithNoCase(const std::u16string& text, const std::u16string& suffix);
bool EqualsNoCaseAscii(const std::u16string& a, const std::u16string& b);

// Which characters end a path component for FileNameOfPath.
enum class PathSeparators {
  SlashOrBackslash,  // "\" and "/" on every system, as Windows paths have them
  ThisSystem,        // this system's own: "\" and "/" on Windows, only "/" on Linux, where a
                     // backslash is an ordinary character of a file name
};

// The text after the last separator; the whole path when it holds none. The program's one
// helper for the last component of a path.
std::u16string FileNameOfPath(const std::u16string& path,
                              PathSeparators separators = PathSeparators::SlashOrBackslash);

// The MIME type registered for the file name's extension, or empty.
std::u16string MimeTypeForFile(const std::u16string& fileName);

// The most a text file (an extension file, a page script, a downloaded text) may hold: a
// larger one is not read at all.
inline constexpr uint64_t kMaxTextFileBytes = uint64_t{64} << 20;

// A local file's bytes up to the first zero byte, taken in the narrow code page; empty when
// the file cannot be read or holds more than kMaxTextFileBytes.
std::u16string ReadFileText(const std::u16string& path);

// A new temporary file path "wisplets-<pid>-<tid>-<n>" in the temporary folder, naming no
// existing file. The file is not created.
std::u16string MakeTempFileName();

}  // namespace wisplets
