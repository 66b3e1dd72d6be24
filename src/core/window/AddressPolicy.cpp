#include "window/AddressPolicy.h"

#include "model/AddressCompletion.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

constexpr char16_t kJavascriptScheme[] = u"javascript:";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes the UTF-8 form of `text`; a "%" not followed by two hexadecimal digits
// stays as it is. Decoded bytes that do not form UTF-8 become U+FFFD.
std::u16string PercentDecode(const std::u16string& text) {
  const std::string bytes = Utf16ToUtf8(text);
  std::string decoded;
  decoded.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int high = HexValue(bytes[i + 1]);
      const int low = HexValue(bytes[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += bytes[i];
  }
  return Utf8ToUtf16(decoded);
}

// An address's scheme: the text before its first ":", when that is a valid scheme name
// (a letter, then letters, digits, "+", "-" or "."); empty otherwise.
std::u16string SchemeOf(const std::u16string& address) {
  const size_t colon = address.find(u':');
  if (colon == std::u16string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char16_t c = address[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    if (!letter && !(i > 0 && other)) return {};
  }
  return address.substr(0, colon);
}

bool HasControlCharacter(const std::u16string& text) {
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

bool BelongsToSite(const std::u16string& url, const std::u16string& locationUrl) {
  if (EqualsNoCaseAscii(url, u"about:blank")) return true;
  return platform::ToLower(SplitUrl(url).host) == platform::ToLower(SplitUrl(locationUrl).host);
}

std::u16string ExternalAddressToOpen(const std::u16string& url) {
  std::u16string address = url;
  if (FindNoCase(address, u"://") == 0) address = u"http://" + address;
  // Only web and mail addresses leave the program. Anything else (file:, javascript:, data:,
  // a custom scheme's handler) could open local files or start other programs with text a
  // web page chose, so it is not handed on. Do not widen this list without that in mind.
  const std::u16string scheme = SchemeOf(address);
  const bool allowed = EqualsNoCaseAscii(scheme, u"http") || EqualsNoCaseAscii(scheme, u"https") ||
                       EqualsNoCaseAscii(scheme, u"mailto");
  // Control characters (a NUL above all) would be cut or read differently by the handler.
  if (!allowed || HasControlCharacter(address)) return {};
  return address;
}

bool IsBlankAddress(const std::u16string& url) {
  static constexpr char16_t kBlank[] = u"about:blank";
  const size_t length = std::char_traits<char16_t>::length(kBlank);
  if (url.size() < length || !EqualsNoCaseAscii(url.substr(0, length), kBlank)) return false;
  return url.size() == length || url[length] == u'#' || url[length] == u'?';
}

PageNavigation PageNavigationFor(const std::u16string& wispletUrl,
                                 const std::u16string& workingFolder) {
  return EqualsNoCaseAscii(SchemeOf(CompleteAddress(wispletUrl, workingFolder)), u"file")
             ? PageNavigation::Any
             : PageNavigation::WebOnly;
}

bool MayPageNavigateTo(const std::u16string& url, PageNavigation rule,
                       const std::u16string& workingFolder) {
  if (rule == PageNavigation::Any || JavascriptAddressCode(url)) return true;
  // Judged on the address the window would load: a path without a scheme ("/etc/passwd")
  // becomes a "file:" address on completion. The completed address starts with its scheme, so
  // the web view reads the same scheme from it as this test does.
  const std::u16string scheme = SchemeOf(CompleteAddress(url, workingFolder));
  return EqualsNoCaseAscii(scheme, u"http") || EqualsNoCaseAscii(scheme, u"https");
}

std::optional<std::u16string> JavascriptAddressCode(const std::u16string& url) {
  // Browsers skip leading blanks and control characters of an address, and drop tabs and line
  // breaks anywhere in it, before they read its scheme. The web view's own address parser does
  // the same, so every address it would take for a "javascript:" one is caught here, and none
  // of them reaches its loader, which would not run the code.
  size_t at = 0;
  while (at < url.size() && url[at] <= 0x20) ++at;
  const size_t length = std::char_traits<char16_t>::length(kJavascriptScheme);
  size_t matched = 0;
  for (; at < url.size() && matched < length; ++at) {
    const char16_t c = url[at];
    if (c == u'\t' || c == u'\n' || c == u'\r') continue;
    const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    if (lower != kJavascriptScheme[matched]) return std::nullopt;
    ++matched;
  }
  if (matched < length) return std::nullopt;
  // The code itself keeps its tabs and line breaks: it is run as written.
  return PercentDecode(url.substr(at));
}

}  // namespace wisplets
