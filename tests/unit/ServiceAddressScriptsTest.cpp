// The service address put into the page scripts' texts: only a plain host with an optional
// port gets in, since the address lands in script strings, HTML attributes and style sheets.
#include <gtest/gtest.h>

#include <string>

#include "fakes/ScopedEnv.h"
#include "window/PageScripts.h"

namespace wisplets {
namespace {

using testing::CScopedEnv;

TEST(ServiceAddressScriptsTest, AddressIsPutInOnlyWhenItIsAPlainHost) {
  struct Case {
    std::string setting;
    std::u16string expected;
  };
  const Case cases[] = {
      {"service.test", u"http://service.test"},
      {"127.0.0.1:8080", u"http://127.0.0.1:8080"},
      {"[::1]:8080", u"http://[::1]:8080"},
      {"my_host-2.example.com", u"http://my_host-2.example.com"},
      // Each of these would end the script string, the attribute or the host early.
      {"evil.test'+alert(1)+'", u""},
      {"evil.test/path", u""},
      {"evil.test\"><script>", u""},
      {"evil.test\\", u""},
      {"evil.test?q", u""},
      {"user@evil.test", u""},
      {"evil.test extra", u""},
      {"evil.test\nline", u""},
      {"h\xC3\xA9te.test", u""},
  };
  for (const Case& c : cases) {
    CScopedEnv host("WISPLETS_SERVICE_HOST", c.setting);
    EXPECT_EQ(WithServiceAddress(u"x='__SERVICE_ADDRESS__'; y='__SERVICE_ADDRESS__/a';"),
              u"x='" + c.expected + u"'; y='" + c.expected + u"/a';")
        << c.setting;
  }
}

TEST(ServiceAddressScriptsTest, EmptyServiceHostLeavesTheAddressEmpty) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string());
  EXPECT_EQ(WithServiceAddress(u"x='__SERVICE_ADDRESS__/client/';"), u"x='/client/';");
}

TEST(ServiceAddressScriptsTest, EveryTokenIsReplacedWhereverItStands) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("s.test"));
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"__SERVICE_ADDRESS__", u"http://s.test"},
      {u"__SERVICE_ADDRESS____SERVICE_ADDRESS__", u"http://s.testhttp://s.test"},
      {u"a__SERVICE_ADDRESS__b", u"ahttp://s.testb"},
      // The replacement is not searched again, and a token cut in half stays as it is.
      {u"__SERVICE___SERVICE_ADDRESS__ADDRESS__", u"__SERVICE_http://s.testADDRESS__"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithServiceAddress(c.text), c.expected);
  }
}

TEST(ServiceAddressScriptsTest, AddressThatHoldsTheTokenIsNotReplacedAgain) {
  // "_" is a host character, so the token itself passes the check; it must come out once.
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("__SERVICE_ADDRESS__"));
  EXPECT_EQ(WithServiceAddress(u"x=__SERVICE_ADDRESS__;"), u"x=http://__SERVICE_ADDRESS__;");
}

TEST(ServiceAddressScriptsTest, TextsWithoutTheTokenStayAsTheyAre) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("service.test"));
  for (const std::u16string& text : {std::u16string(), std::u16string(u"__SERVICE_ADDRESS_"),
                                     std::u16string(u"var a = 1;\0tail", 15)}) {
    EXPECT_EQ(WithServiceAddress(text), text);
  }
}

}  // namespace
}  // namespace wisplets
