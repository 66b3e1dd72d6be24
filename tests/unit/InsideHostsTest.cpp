// Which other sites a Wisplet keeps inside: reading the stored host list (wildcards, addresses
// given for hosts, entries that are no hosts, a very long list) and matching addresses to it.
#include <gtest/gtest.h>

#include <string>

#include "model/InsideHosts.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

TEST(InsideHosts, ListedHostsAndSubDomainsOfWildcardsAreCovered) {
  const std::u16string list = u"login.idp.test  *.sso.example.test\t127.0.0.1\nMixed.Case.Test.";
  struct Case {
    const char* name;
    std::u16string address;
    bool covered;
  } cases[] = {
      {"listed host", u"https://login.idp.test/auth?x=1", true},
      {"listed host, any case", u"https://LOGIN.idp.TEST/", true},
      {"listed host with a port", u"https://login.idp.test:8443/", true},
      {"listed host with user information", u"https://me@login.idp.test/", true},
      {"listed host with a trailing dot", u"https://login.idp.test./", true},
      {"sub-domain of a listed host is not", u"https://a.login.idp.test/", false},
      {"parent of a listed host is not", u"https://idp.test/", false},
      {"a host that only ends like it", u"https://evillogin.idp.test/", false},
      {"wildcard: one level down", u"https://a.sso.example.test/", true},
      {"wildcard: two levels down", u"https://a.b.sso.example.test/x", true},
      {"wildcard: not the domain itself", u"https://sso.example.test/", false},
      {"wildcard: not a look-alike", u"https://evilsso.example.test/", false},
      {"address host on any port", u"http://127.0.0.1:9000/", true},
      {"stored in capitals with a dot", u"http://mixed.case.test/", true},
      {"the host in the path does not count", u"https://other.test/login.idp.test", false},
      {"the host in the query does not count", u"https://other.test/?h=login.idp.test", false},
      {"no host: blank page", u"about:blank", false},
      {"no host: script", u"javascript:login.idp.test", false},
      {"no host: mail", u"mailto:a@login.idp.test", false},
      {"empty", u"", false},
  };
  const CInsideHosts hosts = CInsideHosts::Parse(list);
  for (const Case& c : cases) {
    EXPECT_EQ(hosts.CoversAddress(c.address), c.covered) << c.name;
  }
}

TEST(InsideHosts, EntriesThatAreNoHostNamesAreLeftOut) {
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string address;  // an address the entry might be taken to cover
    bool covered;
  } cases[] = {
      {"empty value", u"", u"https://a.test/", false},
      {"blanks only", u"  \t\n ", u"https://a.test/", false},
      {"a wildcard alone covers nothing", u"*", u"https://a.test/", false},
      {"\"*.\" alone covers nothing", u"*.", u"https://a.test/", false},
      {"\"*.\" over a top-level name covers nothing", u"*.test", u"https://a.test/", false},
      {"a wildcard without its dot", u"*idp.example.test", u"https://a.idp.example.test/", false},
      {"a wildcard inside", u"login.*.test", u"https://login.a.test/", false},
      {"a wildcard given as an address", u"*.idp.example.test/path", u"https://a.idp.example.test/",
       false},
      {"a dot alone", u".", u"https://a.test/", false},
      {"a leading dot", u".idp.test", u"https://a.idp.test/", false},
      {"a character no host has", u"lo%67in.test", u"https://login.test/", false},
      {"an address stands for its host", u"https://login.idp.test/oauth?x=1",
       u"https://login.idp.test/", true},
      {"an address's port does not count", u"login.idp.test:8443", u"http://login.idp.test/", true},
      {"an address's user information does not count", u"https://me:pw@login.idp.test/",
       u"https://login.idp.test/", true},
      {"an IPv6 literal", u"[::1]", u"http://[::1]:8080/", true},
      {"a bad entry does not spoil the rest", u"* *. / login.idp.test", u"https://login.idp.test/",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CInsideHosts::Parse(c.value).CoversAddress(c.address), c.covered) << c.name;
  }
}

TEST(InsideHosts, ALongListStillMatchesEveryEntry) {
  std::u16string list;
  for (int i = 0; i < 10000; ++i) {
    list += (i % 2 == 0 ? u"host" : u"*.zone") + Utf8ToUtf16(std::to_string(i)) + u".test ";
  }
  const CInsideHosts hosts = CInsideHosts::Parse(list);
  EXPECT_TRUE(hosts.CoversAddress(u"https://host0.test/"));
  EXPECT_TRUE(hosts.CoversAddress(u"https://host9998.test/"));
  EXPECT_TRUE(hosts.CoversAddress(u"https://a.b.zone9999.test/"));
  EXPECT_FALSE(hosts.CoversAddress(u"https://zone9999.test/"));
  EXPECT_FALSE(hosts.CoversAddress(u"https://host10000.test/"));
  EXPECT_FALSE(hosts.CoversAddress(u"https://host1.test/")) << "odd numbers are zones";
}

}  // namespace
}  // namespace wisplets
