#include "model/InsideHosts.h"

#include "model/AppStore.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Letters, digits, "-", "_" and "." as in DNS names, brackets and ":" for an IPv6 literal;
// anything above ASCII for names the user typed in their own script.
bool IsHostCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
         c == u'.' || c > 0x7F;
}

// The host part of an address or a bare host name: without scheme, path, query, fragment,
// user information and port; lower-cased, no trailing dot. Empty when nothing is left or a
// character no host name has remains.
std::u16string ExtractHost(const std::u16string& text, bool& wasAddress) {
  std::u16string rest = text;
  wasAddress = false;
  const size_t scheme = rest.find(u"://");
  if (scheme != std::u16string::npos) {
    rest.erase(0, scheme + 3);
    wasAddress = true;
  }
  const size_t end = rest.find_first_of(u"/?#");
  if (end != std::u16string::npos) {
    rest.erase(end);
    wasAddress = true;
  }
  const size_t at = rest.rfind(u'@');
  if (at != std::u16string::npos) {
    rest.erase(0, at + 1);
    wasAddress = true;
  }
  if (!rest.empty() && rest[0] == u'[') {
    // An IPv6 literal keeps its brackets, as addresses carry it.
    const size_t close = rest.find(u']');
    if (close == std::u16string::npos) return {};
    if (close + 1 < rest.size()) wasAddress = true;
    rest.erase(close + 1);
    for (char16_t& c : rest) c = LowerAscii(c);
    return rest;
  }
  const size_t colon = rest.find(u':');
  if (colon != std::u16string::npos) {
    rest.erase(colon);
    wasAddress = true;
  }
  for (char16_t& c : rest) c = LowerAscii(c);
  while (!rest.empty() && rest.back() == u'.') rest.pop_back();
  if (rest.empty() || rest[0] == u'.') return {};
  for (char16_t c : rest) {
    if (!IsHostCharacter(c)) return {};
  }
  return rest;
}

}  // namespace

CInsideHosts CInsideHosts::Parse(const std::u16string& value) {
  CInsideHosts hosts;
  bool loggedAddress = false;
  bool loggedWildcard = false;
  bool loggedInvalid = false;
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && IsBlank(value[at])) ++at;
    size_t end = at;
    while (end < value.size() && !IsBlank(value[end])) ++end;
    if (end == at) break;
    std::u16string entry = value.substr(at, end - at);
    at = end;
    const bool wildcard = entry.size() >= 1 && entry[0] == u'*';
    if (wildcard) {
      const bool dotAfter = entry.size() >= 2 && entry[1] == u'.';
      entry.erase(0, dotAfter ? 2 : 1);
      // Nothing after the "*." or a single label there ("*.com") would cover every site or a
      // whole top-level domain.
      bool wasAddress = false;
      const std::u16string rest = dotAfter ? ExtractHost(entry, wasAddress) : std::u16string();
      if (rest.empty() || wasAddress || rest.find(u'.') == std::u16string::npos) {
        if (!loggedWildcard) {
          Log(LogLevel::Warning,
              "inside_hosts: a wildcard entry that is not \"*.\" before a domain of two or more "
              "labels is ignored");
          loggedWildcard = true;
        }
        continue;
      }
      hosts.domains_.insert(rest);
      continue;
    }
    bool wasAddress = false;
    const std::u16string host = ExtractHost(entry, wasAddress);
    if (host.empty()) {
      if (!loggedInvalid) {
        Log(LogLevel::Warning, "inside_hosts: an entry that is no host name is ignored");
        loggedInvalid = true;
      }
      continue;
    }
    if (wasAddress && !loggedAddress) {
      Log(LogLevel::Info, "inside_hosts: an address stands for its host name");
      loggedAddress = true;
    }
    hosts.exact_.insert(host);
  }
  return hosts;
}

bool CInsideHosts::CoversHost(const std::u16string& host) const {
  if (host.empty()) return false;
  if (exact_.count(host) != 0) return true;
  if (domains_.empty() || host[0] == u'[') return false;
  // Every parent domain in turn: as many look-ups as the host has dots, however long the list.
  for (size_t dot = host.find(u'.'); dot != std::u16string::npos; dot = host.find(u'.', dot + 1)) {
    if (domains_.count(host.substr(dot + 1)) != 0) return true;
  }
  return false;
}

bool CInsideHosts::CoversAddress(const std::u16string& url) const {
  return CoversHost(HostOfAddress(url));
}

std::u16string HostOfAddress(const std::u16string& url) {
  // Only addresses with a host: "about:", "data:" and "javascript:" ones have none.
  if (url.find(u"://") == std::u16string::npos) return {};
  bool wasAddress = false;
  return ExtractHost(url, wasAddress);
}

std::u16string StoredInsideHosts(const std::u16string& keyName) {
  if (keyName.empty() || keyName.find(u'\\') != std::u16string::npos) return {};
  const CRegKey key = OpenAppKey().Open(std::u16string(kWispletsSubKey) + u"\\" + keyName);
  return ReadRegString(key, kInsideHostsValue);
}

bool AddInsideHost(const std::u16string& keyName, const std::u16string& host) {
  if (keyName.empty() || keyName.find(u'\\') != std::u16string::npos) return false;
  bool wasAddress = false;
  const std::u16string name = ExtractHost(host, wasAddress);
  if (name.empty() || wasAddress) return false;
  const CRegKey key = OpenAppKey().Create(std::u16string(kWispletsSubKey) + u"\\" + keyName);
  if (!key.IsOpen()) return false;
  std::u16string value = ReadRegString(key, kInsideHostsValue);
  if (CInsideHosts::Parse(value).CoversHost(name)) return true;
  if (!value.empty() && !IsBlank(value.back())) value += u' ';
  value += name;
  if (!key.SetString(kInsideHostsValue, value)) {
    Log(LogLevel::Warning, "cannot store the Wisplet's inside_hosts");
    return false;
  }
  return true;
}

}  // namespace wisplets
