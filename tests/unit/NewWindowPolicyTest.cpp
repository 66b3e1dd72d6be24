// Where new windows that pages ask for go: popups of the site, or the default browser for
// web and mail addresses of other sites, and nowhere for anything else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SiteWindowFixture.h"
#include "window/AddressPolicy.h"

namespace wisplets {
namespace {

using testing::SiteWindowTest;

// The returned action alone does not tell an opened address from a refused one, as both come back
// as External. The pair of action and opened does: External with nullopt is an address that the
// shell must never be handed.
struct NewWindowCase {
  const char* name;
  std::u16string url;
  std::u16string location;  // the page that asks
  NewWindowAction action;
  std::optional<std::u16string> opened;  // what the default browser gets
};

const NewWindowCase kNewWindowCases[] = {
    {"same host", u"http://mail.test/compose", u"http://mail.test/inbox", NewWindowAction::Popup,
     std::nullopt},
    {"same host in another case", u"http://MAIL.Test/compose", u"http://mail.test/",
     NewWindowAction::Popup, std::nullopt},
    {"same host, other scheme", u"https://mail.test/x", u"http://mail.test/",
     NewWindowAction::Popup, std::nullopt},
    {"about:blank", u"about:blank", u"http://mail.test/", NewWindowAction::Popup, std::nullopt},
    {"about:blank in capitals", u"ABOUT:BLANK", u"http://mail.test/", NewWindowAction::Popup,
     std::nullopt},
    {"a port makes another site", u"http://mail.test:8080/x", u"http://mail.test/",
     NewWindowAction::External, u"http://mail.test:8080/x"},
    {"another port", u"http://mail.test:81/", u"http://mail.test:80/", NewWindowAction::External,
     u"http://mail.test:81/"},
    {"another host", u"http://news.test/story?id=1", u"http://mail.test/",
     NewWindowAction::External, u"http://news.test/story?id=1"},
    {"secure web address", u"https://bank.test/", u"http://mail.test/", NewWindowAction::External,
     u"https://bank.test/"},
    {"scheme in capitals", u"HTTPS://bank.test/", u"http://mail.test/", NewWindowAction::External,
     u"HTTPS://bank.test/"},
    {"mail address", u"mailto:someone@mail.test", u"http://mail.test/", NewWindowAction::External,
     u"mailto:someone@mail.test"},
    {"mail address in capitals", u"MailTo:a@b.test?subject=x y", u"http://mail.test/",
     NewWindowAction::External, u"MailTo:a@b.test?subject=x y"},
    {"\"://\" at the start", u"://news.test/", u"http://mail.test/", NewWindowAction::External,
     u"http://://news.test/"},
    {"local file", u"file:///etc/passwd", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"script address", u"javascript:alert(1)", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"data address", u"data:text/html,<b>x</b>", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"other scheme", u"ftp://files.test/a", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"custom handler", u"steam://run/1", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"no scheme", u"news.test/story", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"scheme look-alike", u"http-evil:x", u"http://mail.test/", NewWindowAction::External,
     std::nullopt},
    {"NUL inside", std::u16string(u"http://news.test/\0x", 19), u"http://mail.test/",
     NewWindowAction::External, std::nullopt},
    {"line break inside", u"http://news.test/\r\nx", u"http://mail.test/",
     NewWindowAction::External, std::nullopt},
    {"empty", u"", u"http://mail.test/", NewWindowAction::External, std::nullopt},
};

// One window serves the whole table, so whatever a case depends on has to be set again in each
// round.
TEST_F(SiteWindowTest, NewWindowsOfTheSiteArePopupsAndOthersGoToTheDefaultBrowser) {
  CMainDlg& dlg = Start(u"http://mail.test/");
  for (const NewWindowCase& c : kNewWindowCases) {
    SCOPED_TRACE(c.name);
    // The fake shell adds to this list on each opening; without the clear, an address from an
    // earlier case would still be there.
    shell_.opened.clear();
    // The asking page has to be set before the request, since OnNewWindow takes just the new
    // address and compares it with the current location.
    dlg.OnLocationChanged(c.location);
    EXPECT_EQ(dlg.OnNewWindow(c.url), c.action);
    // Comparing the whole list catches an address opened twice as well as a missing or altered
    // one.
    EXPECT_EQ(shell_.opened,
              c.opened ? std::vector<std::u16string>{*c.opened} : std::vector<std::u16string>{});
  }
}

// Listed hosts get an action of their own, InsidePopup, so that the caller can tell them from the
// site's own popups.
TEST_F(SiteWindowTest, NewWindowsOfInsideHostsArePopupsWithoutThePageInterface) {
  Store(u"http://mail.test/", u"inside_hosts", u"*.idp.test 127.0.0.1");
  CMainDlg& dlg = Start(u"http://mail.test/");
  dlg.OnLocationChanged(u"http://mail.test/inbox");
  struct Case {
    const char* name;
    std::u16string url;
    NewWindowAction action;
  } cases[] = {
      {"the site's own", u"http://mail.test/compose", NewWindowAction::Popup},
      {"a sub-domain of a listed domain", u"https://login.idp.test/auth",
       NewWindowAction::InsidePopup},
      {"a listed host on any port", u"http://127.0.0.1:8123/", NewWindowAction::InsidePopup},
      {"the listed domain itself is not", u"https://idp.test/", NewWindowAction::External},
      {"another site", u"https://news.test/", NewWindowAction::External},
      {"a script address naming the host", u"javascript:'login.idp.test'",
       NewWindowAction::External},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlg.OnNewWindow(c.url), c.action) << c.name;
  }
  // The list is not cleared between these cases, so it holds the openings of the whole loop in
  // order. Of the three External answers two appear here; the script address was refused, and the
  // inside popups never went to the shell.
  EXPECT_EQ(shell_.opened,
            (std::vector<std::u16string>{u"https://idp.test/", u"https://news.test/"}));
  // The list is read as it is stored now: the store tool's change counts at the next window.
  Store(u"http://mail.test/", u"inside_hosts", u"");
  // The same window answered InsidePopup for this address in the loop above, so a list cached at
  // start would fail here.
  EXPECT_EQ(dlg.OnNewWindow(u"https://login.idp.test/auth"), NewWindowAction::External);
}

// The shell is optional. The answer stays External when there is none, so the caller does not fall
// back to showing the foreign page in a popup.
TEST_F(SiteWindowTest, NewWindowWithoutAShellOpensNothing) {
  WindowEnvironment environment = Environment(u"http://mail.test/");
  environment.shell = nullptr;
  CMainDlg& dlg = StartWith(environment);
  dlg.OnLocationChanged(u"http://mail.test/");
  EXPECT_EQ(dlg.OnNewWindow(u"http://news.test/"), NewWindowAction::External);
  EXPECT_TRUE(shell_.opened.empty());
}

}  // namespace
}  // namespace wisplets
