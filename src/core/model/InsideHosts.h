// The other sites whose pages stay inside a Wisplet (sign-in windows of another host, say):
// the Wisplet's stored "inside_hosts" value (AppStore.h), host names separated by blanks, where
// a leading "*." covers every sub-domain of the rest ("*.example.test" covers
// "a.example.test" and "a.b.example.test", not "example.test" itself).
//
// Host names carry no port: "127.0.0.1" covers that host on every port. Case and a trailing
// dot do not matter.
#pragma once

#include <string>
#include <unordered_set>

namespace wisplets {

inline constexpr char16_t kInsideHostsValue[] = u"inside_hosts";

class CInsideHosts {
 public:
  CInsideHosts() = default;
  // Reads a stored value. Entries that are no host names are left out, each kind with one log
  // line: a whole address ("https://a.test/x", "a.test:8080") counts as its host; a wildcard
  // alone ("*", "*.") or over a top-level name only ("*.test"), which would keep whole swaths
  // of the web inside, and anything else with "*", "/", "@" or other characters no host name
  // has, are ignored.
  static CInsideHosts Parse(const std::u16string& value);

  // Whether the host of `url` (an address; its scheme, user information and port do not
  // count) is one of these.
  bool CoversAddress(const std::u16string& url) const;
  // Whether the host name `host` is one of these.
  bool CoversHost(const std::u16string& host) const;
  bool empty() const { return exact_.empty() && domains_.empty(); }

 private:
  std::unordered_set<std::u16string> exact_;
  std::unordered_set<std::u16string> domains_;  // for "*.": the part after it
};

// The host name of an address, lower-cased, without user information, port or trailing dot;
// empty when it has none that could be a host name.
std::u16string HostOfAddress(const std::u16string& url);

// The Wisplet's stored value, as it is (empty when missing).
std::u16string StoredInsideHosts(const std::u16string& keyName);
// Adds `host` to the Wisplet's stored list, unless the list covers it already. False when it
// is no host name or the store cannot take it.
bool AddInsideHost(const std::u16string& keyName, const std::u16string& host);

}  // namespace wisplets
