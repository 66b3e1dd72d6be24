#include "model/AddressCompletion.h"

#include "model/Utf.h"
#include "platform/Files.h"

namespace wisplets {
namespace {

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// A Windows drive path ("C:\x", "C:/x") or a UNC path ("\\server\share") on Windows; a path
// from the root ("/x") on Linux.
bool IsAbsoluteLocalPath(const std::u16string& text) {
  if (platform::kPathSeparator == u'/') return !text.empty() && text[0] == u'/';
  if (text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == u':' &&
      (text[2] == u'\\' || text[2] == u'/')) {
    return true;
  }
  return text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\';
}

// Whether the text before the first ":" is a scheme: letters, digits, "+", "-", "." after a
// first letter, more than one character (a lone letter is a drive), the ":" before any "/",
// and what follows the ":" not a port number.
bool HasScheme(const std::u16string& text) {
  const size_t colon = text.find(u':');
  if (colon == std::u16string::npos || colon < 2) return false;
  const size_t slash = text.find_first_of(u"/\\");
  if (slash != std::u16string::npos && slash < colon) return false;
  if (!IsAsciiLetter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char16_t c = text[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
      return false;
    }
  }
  // "host:8080", "host:8080/x": a port, so the text is a host without its scheme.
  size_t end = colon + 1;
  while (end < text.size() && IsAsciiDigit(text[end])) ++end;
  const bool digits = end > colon + 1;
  const bool portEnds =
      end == text.size() || text[end] == u'/' || text[end] == u'?' || text[end] == u'#';
  return !(digits && portEnds);
}

bool IsUnreservedInPath(char16_t c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' ||
         c == u'/' || c == u':' || c == u'!' || c == u'$' || c == u'&' || c == u'\'' || c == u'(' ||
         c == u')' || c == u'*' || c == u'+' || c == u',' || c == u';' || c == u'=' || c == u'@';
}

}  // namespace

std::u16string FileAddressOfPath(const std::u16string& absolutePath) {
  std::u16string path = absolutePath;
  if (platform::kPathSeparator == u'\\') {
    for (char16_t& c : path) {
      if (c == u'\\') c = u'/';
    }
    // "C:/x" becomes "/C:/x"; a UNC path "//server/share" keeps its host part.
    if (path.size() >= 2 && path[1] == u':') path.insert(0, 1, u'/');
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string address = path.compare(0, 2, u"//") == 0 ? u"file:" : u"file://";
  for (const unsigned char byte : Utf16ToUtf8(path)) {
    if (byte < 0x80 && IsUnreservedInPath(byte)) {
      address += static_cast<char16_t>(byte);
    } else {
      address += u'%';
      address += static_cast<char16_t>(kHex[byte >> 4]);
      address += static_cast<char16_t>(kHex[byte & 0x0F]);
    }
  }
  return address;
}

std::u16string LocalPathIn(const std::u16string& path, const std::u16string& workingFolder) {
  if (IsAbsoluteLocalPath(path)) return path;
  if (workingFolder.empty()) return platform::MakeAbsolutePath(path);
  return platform::JoinPath(workingFolder, path);
}

std::u16string CompleteAddress(const std::u16string& address) {
  return CompleteAddress(address, std::u16string());
}

std::u16string CompleteAddress(const std::u16string& address, const std::u16string& workingFolder) {
  if (address.empty() || HasScheme(address)) return address;
  if (IsAbsoluteLocalPath(address)) {
    return FileAddressOfPath(address);
  }
  // A relative path counts only when it names an existing file: "example.com" is a site
  // unless a file of that name lies in the working folder.
  const std::u16string absolute = LocalPathIn(address, workingFolder);
  if (!absolute.empty() && platform::PathExists(absolute) && !platform::IsDirectory(absolute)) {
    return FileAddressOfPath(absolute);
  }
  return u"http://" + address;
}

}  // namespace wisplets
