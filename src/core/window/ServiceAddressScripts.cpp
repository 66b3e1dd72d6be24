// The service address that the page scripts put into their image folders (declared in
// PageScripts.h beside the scripts' texts).
#include <string>
#include <string_view>

#include "net/ServiceHost.h"
#include "window/PageScripts.h"

namespace wisplets {
namespace {

// The scripts write this token where they need "http://" and the service host (the folders
// of the notification and preference pane images).
constexpr std::u16string_view kServiceAddressToken = u"__SERVICE_ADDRESS__";

bool IsHostCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'.' || c == u'-' || c == u'_' || c == u':' || c == u'[' || c == u']';
}

// "http://" and the service host, or empty when the setting is empty. The address goes into
// a quoted script string and from there into HTML attributes and style sheets, so a setting
// that is anything but a plain host with an optional port counts as empty: do not loosen
// this check, or a stored setting could put code into every page.
std::u16string ServiceAddressForScripts() {
  const std::u16string address = ServiceHostAddress(u"");
  constexpr std::u16string_view kScheme = u"http://";
  if (address.size() <= kScheme.size()) return {};
  for (size_t i = kScheme.size(); i < address.size(); ++i) {
    if (!IsHostCharacter(address[i])) return {};
  }
  return address;
}

}  // namespace

std::u16string WithServiceAddress(std::u16string text) {
  if (text.find(kServiceAddressToken) == std::u16string::npos) return text;
  const std::u16string address = ServiceAddressForScripts();
  size_t at = 0;
  while ((at = text.find(kServiceAddressToken, at)) != std::u16string::npos) {
    text.replace(at, kServiceAddressToken.size(), address);
    at += address.size();
  }
  return text;
}

}  // namespace wisplets
