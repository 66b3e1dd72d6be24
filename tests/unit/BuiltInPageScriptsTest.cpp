// The page script texts embedded at build time, and the service address put into them
// (ServiceAddressScriptsTest.cpp checks the address itself).
#include <gtest/gtest.h>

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
