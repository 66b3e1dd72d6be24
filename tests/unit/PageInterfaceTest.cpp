// The page interface on its own: what pages reach as `window.external`, over a fake frame and
// view and the Wisplet's definition in the fake store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "model/AddressCompletion.h"
#include "window/PageInterface.h"
#include "window/PageRunner.h"

namespace wisplets {
namespace {

using testing::kWispletKeys;
using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://mail.test/";

class PageInterfaceTest : public SiteWindowTest {
 protected:
  // The page interface of the Wisplet at `address`; of a popup (which has no definition) for
  // an empty one.
  CPageInterface& Make(const std::u16string& address) {
    page_.reset();
    info_ = CWispletInfo();
    if (!address.empty()) info_.Resolve(address);
    page_ = std::make_unique<CPageInterface>(frame_, runner_, info_);
    return *page_;
  }

  CPageRunner runner_{view_};
  CWispletInfo info_;
  std::unique_ptr<CPageInterface> page_;
};

TEST_F(PageInterfaceTest, VersionAndVisibility) {
  CPageInterface& page = Make(kSite);
  EXPECT_EQ(page.version(), u"1.92b");
  EXPECT_TRUE(page.visible());
  frame_.maximised = true;
  EXPECT_TRUE(page.visible());
  frame_.minimised = true;
  EXPECT_FALSE(page.visible());
}

TEST_F(PageInterfaceTest, PreferencesAreOneStoredTextWhateverTheSessionFlag) {
  CPageInterface& page = Make(kSite);
  EXPECT_EQ(page.getValue(0), u"");
  page.setValue(1, u"{\"a\":1}");
  EXPECT_EQ(page.getValue(0), u"{\"a\":1}");
  EXPECT_EQ(Stored(kSite, u"values"), u"{\"a\":1}");
  page.setValue(0, u"");
  EXPECT_EQ(page.getValue(1), u"");
}

TEST_F(PageInterfaceTest, TenMegabytePreferencesGoThroughWhole) {
  CPageInterface& page = Make(kSite);
  std::u16string big(10 * 1024 * 1024, u'x');
  big[0] = u'\u00e9';
  big[big.size() - 1] = u'\u4e2d';
  page.setValue(0, big);
  EXPECT_TRUE(page.getValue(0) == big);
}

TEST_F(PageInterfaceTest, PopupsKeepNoPreferences) {
  CPageInterface& page = Make(u"");
  page.setValue(0, u"x");
  EXPECT_EQ(page.getValue(0), u"");
  EXPECT_FALSE(registry_.KeyExists(kWispletKeys));
}

TEST_F(PageInterfaceTest, IconAddressIsKeptWhenItChanges) {
  CPageInterface& page = Make(kSite);
  page.setIcon(u"http://mail.test/favicon.ico");
  EXPECT_EQ(page.iconUrl(), u"http://mail.test/favicon.ico");
  page.setIcon(u"http://mail.test/FAVICON.ico");
  EXPECT_EQ(page.iconUrl(), u"http://mail.test/FAVICON.ico");
}

TEST_F(PageInterfaceTest, NavigateLoadsOrRunsCodeAndBringsTheWindowForward) {
  using Rule = PageNavigation;
  const std::u16string secret = temp_.Write("secret.txt", "x");  // an absolute local path
  struct Case {
    Rule rule;
    std::u16string url;
    std::optional<std::u16string> navigation;  // nothing: neither loaded nor run
    std::optional<std::u16string> statement;
  } cases[] = {
      {Rule::WebOnly, u"http://mail.test/compose", u"http://mail.test/compose", std::nullopt},
      {Rule::WebOnly, u"HTTPS://mail.test/", u"HTTPS://mail.test/", std::nullopt},
      // Completed as an address bar does, and loaded as the web address it then is.
      {Rule::WebOnly, u"mail.test/inbox", u"http://mail.test/inbox", std::nullopt},
      {Rule::WebOnly, u"javascript:go(1)", std::nullopt, u"go(1)"},
      {Rule::WebOnly, u"JavaScript:alert(%22hi%22)", std::nullopt, u"alert(\"hi\")"},
      {Rule::WebOnly, u"  javascript:x=1", std::nullopt, u"x=1"},
      {Rule::WebOnly, u"javascript:", std::nullopt, u""},
      // A web Wisplet's pages never make the window show anything but the web.
      {Rule::WebOnly, u"file:///etc/passwd", std::nullopt, std::nullopt},
      {Rule::WebOnly, u"FILE:///etc/passwd", std::nullopt, std::nullopt},
      {Rule::WebOnly, secret, std::nullopt, std::nullopt},
      {Rule::WebOnly, u"about:blank", std::nullopt, std::nullopt},
      {Rule::WebOnly, u"data:text/html,<b>x</b>", std::nullopt, std::nullopt},
      {Rule::WebOnly, u"ftp://mail.test/x", std::nullopt, std::nullopt},
      {Rule::WebOnly, u"view-source:http://mail.test/", std::nullopt, std::nullopt},
      // A local Wisplet's pages may go anywhere, as they always could.
      {Rule::Any, u"file:///etc/hosts", u"file:///etc/hosts", std::nullopt},
      {Rule::Any, secret, FileAddressOfPath(secret), std::nullopt},
      {Rule::Any, u"about:blank", u"about:blank", std::nullopt},
      {Rule::Any, u"http://mail.test/", u"http://mail.test/", std::nullopt},
      {Rule::Any, u"javascript:go(2)", std::nullopt, u"go(2)"},
  };
  CPageInterface& page = Make(kSite);
  EXPECT_EQ(page.navigationRule(), Rule::WebOnly) << "web addresses only, unless told";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.url));
    page.SetNavigationRule(c.rule);
    view_.navigations.clear();
    view_.statements.clear();
    frame_.bringToFrontCount = 0;
    frame_.minimised = true;
    page.navigate(c.url);
    EXPECT_EQ(view_.navigations, c.navigation ? std::vector<std::u16string>{*c.navigation}
                                              : std::vector<std::u16string>{});
    EXPECT_EQ(view_.statements, c.statement ? std::vector<std::u16string>{*c.statement}
                                            : std::vector<std::u16string>{});
    // A refused address does nothing at all, not even bring the window forward.
    const bool done = c.navigation || c.statement;
    EXPECT_EQ(frame_.bringToFrontCount, done ? 1 : 0);
    EXPECT_EQ(frame_.minimised, !done);
  }
}

TEST_F(PageInterfaceTest, VerifyKeepsTheLastValue) {
  CPageInterface& page = Make(kSite);
  EXPECT_EQ(page.verifyResult().kind(), CVariant::Kind::Empty);
  page.verify(CVariant::Int32(1));
  EXPECT_EQ(page.verifyResult().kind(), CVariant::Kind::Int32);
  EXPECT_EQ(page.verifyResult().Low16(), 1);
  page.verify(CVariant::Bool(true));
  EXPECT_EQ(page.verifyResult().Low16(), -1);
}

TEST_F(PageInterfaceTest, AStatementOfThePageMayNavigateAwayAndEndTheWindow) {
  // The code of a "javascript:" address runs while navigate is under way; if it ends the
  // window, the window is not brought forward afterwards.
  CPageInterface& page = Make(kSite);
  view_.onStatement = [this](const std::u16string&) { runner_.Stop(); };
  page.navigate(u"javascript:window.close()");
  EXPECT_EQ(view_.statements, std::vector<std::u16string>{u"window.close()"});
  EXPECT_EQ(frame_.bringToFrontCount, 0);
}

}  // namespace
}  // namespace wisplets
