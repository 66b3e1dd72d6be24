// The page interface on its own: what pages reach as `window.external`, over a fake frame and
// view and the Wisplet's definition in the fake store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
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
  struct Case {
    const char16_t* url;
    std::optional<std::u16string> navigation;
    std::optional<std::u16string> statement;
  } cases[] = {
      {u"http://mail.test/compose", u"http://mail.test/compose", std::nullopt},
      {u"javascript:go(1)", std::nullopt, u"go(1)"},
      {u"JavaScript:alert(%22hi%22)", std::nullopt, u"alert(\"hi\")"},
      {u"  javascript:x=1", std::nullopt, u"x=1"},
      {u"javascript:", std::nullopt, u""},
  };
  CPageInterface& page = Make(kSite);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.url)));
    view_.navigations.clear();
    view_.statements.clear();
    frame_.bringToFrontCount = 0;
    frame_.minimised = true;
    page.navigate(c.url);
    EXPECT_EQ(view_.navigations, c.navigation ? std::vector<std::u16string>{*c.navigation}
                                              : std::vector<std::u16string>{});
    EXPECT_EQ(view_.statements, c.statement ? std::vector<std::u16string>{*c.statement}
                                            : std::vector<std::u16string>{});
    EXPECT_EQ(frame_.bringToFrontCount, 1);
    EXPECT_FALSE(frame_.minimised);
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
