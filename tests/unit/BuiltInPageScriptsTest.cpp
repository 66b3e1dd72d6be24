// The page script texts embedded at build time, and the service address put into them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "fakes/ScopedEnv.h"
#include "window/PageScripts.h"

namespace wisplets {
namespace {

using testing::CScopedEnv;

TEST(BuiltInPageScriptsTest, EachIndexHoldsItsScriptInRunOrder) {
  // The statement of each script that defines its global, in the order of the file names.
  const std::string_view definitions[kPageScriptCount] = {
      "var wispletsJSON = ",          "var wispletsPrefs = ", "var wispletsMenu = ",
      "var wispletsPrefsPane = ",     "var wispletsBug = ",   "var SSB = new function",
      "var wispletsFaviconFinder = ",
  };
  for (size_t i = 0; i < kPageScriptCount; ++i) {
    const std::string_view text = BuiltInPageScript(i);
    EXPECT_NE(text.find(definitions[i]), std::string_view::npos) << i;
    EXPECT_EQ(text.substr(text.size() - 1), "\n") << i << ": the whole file is embedded";
  }
  EXPECT_NE(BuiltInPageScript(6).find("wispletsFaviconFinder.installFavicon();\n"),
            std::string_view::npos);
}

TEST(BuiltInPageScriptsTest, IndexesPastTheLastScriptAreEmpty) {
  EXPECT_TRUE(BuiltInPageScript(kPageScriptCount).empty());
  EXPECT_TRUE(BuiltInPageScript(static_cast<size_t>(-1)).empty());
}

TEST(BuiltInPageScriptsTest, TextsAreAsciiWithoutNul) {
  for (size_t i = 0; i <= kPageScriptCount; ++i) {
    const std::string_view text =
        i < kPageScriptCount ? BuiltInPageScript(i) : BuiltInPopupScript();
    for (const char c : text) {
      const unsigned char byte = static_cast<unsigned char>(c);
      ASSERT_TRUE(byte > 0 && byte < 0x80) << "script " << i << " byte " << int(byte);
    }
  }
}

TEST(BuiltInPageScriptsTest, PopupScriptIsTheNotificationObjectOnly) {
  const std::string_view popup = BuiltInPopupScript();
  EXPECT_EQ(popup.substr(0, 12), "var SSB = {\n");
  EXPECT_NE(popup.find("window.external.navigateWisplet(url);"), std::string_view::npos);
}

TEST(BuiltInPageScriptsTest, ServiceAddressIsPutInOnlyWhenItIsAPlainHost) {
  struct Case {
    std::optional<std::string> setting;
    std::u16string expected;
  };
  const Case cases[] = {
      {"service.test", u"http://service.test"},
      {"127.0.0.1:8080", u"http://127.0.0.1:8080"},
      {"[::1]:8080", u"http://[::1]:8080"},
      {"my_host-2.example.com", u"http://my_host-2.example.com"},
      {"evil.test'+alert(1)+'", u""},
      {"evil.test/path", u""},
      {"evil.test\"><script>", u""},
      {"h\xC3\xA9te.test", u""},
  };
  for (const Case& c : cases) {
    CScopedEnv host("WISPLETS_SERVICE_HOST", c.setting);
    EXPECT_EQ(WithServiceAddress(u"x='__SERVICE_ADDRESS__'; y='__SERVICE_ADDRESS__/a';"),
              u"x='" + c.expected + u"'; y='" + c.expected + u"/a';")
        << *c.setting;
  }
}

#ifndef _WIN32
// Windows removes a variable that is set to the empty text, so this case runs on Linux only.
TEST(BuiltInPageScriptsTest, EmptyServiceHostLeavesTheAddressEmpty) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string());
  EXPECT_EQ(WithServiceAddress(u"x='__SERVICE_ADDRESS__/client/';"), u"x='/client/';");
}
#endif

TEST(BuiltInPageScriptsTest, TextsWithoutTheTokenStayAsTheyAre) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("service.test"));
  for (const std::u16string& text : {std::u16string(), std::u16string(u"__SERVICE_ADDRESS_"),
                                     std::u16string(u"var a = 1;\0tail", 15)}) {
    EXPECT_EQ(WithServiceAddress(text), text);
  }
}

TEST(BuiltInPageScriptsTest, ImageFoldersOfTheScriptsGetTheAddress) {
  CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("service.test:81"));
  for (const size_t index : {size_t{3}, size_t{5}}) {
    const std::string_view narrow = BuiltInPageScript(index);
    const std::u16string text = WithServiceAddress(std::u16string(narrow.begin(), narrow.end()));
    EXPECT_EQ(text.find(u"__SERVICE_ADDRESS__"), std::u16string::npos) << index;
    EXPECT_NE(text.find(u"var serviceAddress = 'http://service.test:81';"), std::u16string::npos)
        << index;
  }
}

}  // namespace
}  // namespace wisplets
