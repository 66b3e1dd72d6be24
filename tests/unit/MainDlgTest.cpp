// The site window's life, placement and commands, against fake frame, view and services.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "SiteWindowFixture.h"
#include "app/Shortcut.h"
#include "model/AddressCompletion.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

using testing::CFakeBrowserView;
using testing::CFakeWindowFrame;
using testing::kWispletKeys;
using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://mail.test/";

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// --- Start-up ---

TEST_F(SiteWindowTest, MainWindowStartsBlankThenLoadsTheWispletAddress) {
  CMainDlg& dlg = Start(kSite);
  EXPECT_EQ(view_.navigations, std::vector<std::u16string>{u"about:blank"});
  EXPECT_EQ(dlg.info().url, kSite);
  EXPECT_EQ(frame_.titles, std::vector<std::u16string>{u"Wisplets"});

  Load(u"about:blank");
  EXPECT_EQ(view_.navigations, (std::vector<std::u16string>{u"about:blank", kSite}));
  EXPECT_TRUE(view_.statements.empty()) << "the start page gets no scripts";

  // Any later return of the top-level page to the start page loads the Wisplet again.
  Load(kSite);
  Load(u"ABOUT:Blank");
  EXPECT_EQ(view_.navigations, (std::vector<std::u16string>{u"about:blank", kSite, kSite}));
}

TEST_F(SiteWindowTest, StartPageUsesTheEventAddressBeforeAnyLocationIsKnown) {
  Start(kSite);
  dlg_->OnLoadFinished(u"about:blank");
  EXPECT_EQ(view_.navigations.back(), kSite);
}

TEST_F(SiteWindowTest, AnEmptyAddressStaysOnTheStartPage) {
  Start(u"");
  Load(u"about:blank");
  EXPECT_EQ(view_.navigations, std::vector<std::u16string>{u"about:blank"});
}

TEST_F(SiteWindowTest, PopupWindowIsOnlyCentred) {
  CMainDlg& dlg = Start(kSite, WindowKind::Popup);
  EXPECT_TRUE(view_.navigations.empty());
  EXPECT_TRUE(dlg.info().url.empty()) << "a popup loads no definition";
  EXPECT_EQ(frame_.centreCount, 1);
  EXPECT_EQ(frame_.titles, std::vector<std::u16string>{u"Wisplets"});
  EXPECT_FALSE(registry_.KeyExists(kWispletKeys + KeyNameOf(kSite)));

  Load(u"about:blank");
  Load(u"http://mail.test/other");
  EXPECT_TRUE(view_.navigations.empty());
  EXPECT_TRUE(view_.statements.empty()) << "pages in popups get no scripts";
}

struct StartAddressCase {
  const char* name;
  std::u16string address;        // as the command line gave it
  std::u16string extensionFile;  // non-empty: the address is an extension file with this text
  std::vector<std::u16string> navigations;  // after the start page has loaded
};

TEST_F(SiteWindowTest, TheWispletAddressIsCompletedWhereTheWindowLoadsIt) {
  const std::u16string page = temp_.Write("page.html", "<p>x</p>");
  const StartAddressCase cases[] = {
      {"web address",
       u"http://127.0.0.1:8080/page.html",
       u"",
       {u"about:blank", u"http://127.0.0.1:8080/page.html"}},
      {"without a scheme",
       u"127.0.0.1:8080/page.html",
       u"",
       {u"about:blank", u"http://127.0.0.1:8080/page.html"}},
      {"wisplets link without a scheme",
       u"wisplets://127.0.0.1:8080/page.html",
       u"",
       {u"about:blank", u"http://127.0.0.1:8080/page.html"}},
      {"host and port only",
       u"wisplets://localhost:8080",
       u"",
       {u"about:blank", u"http://localhost:8080"}},
      {"extension file's address line without a scheme",
       u"",
       u"// @url 127.0.0.1:8080/page.html\n",
       {u"about:blank", u"http://127.0.0.1:8080/page.html"}},
      {"extension file's address line with a path",
       u"",
       u"// @url " + page + u"\n",
       {u"about:blank", FileAddressOfPath(page)}},
      {"path of a page", page, u"", {u"about:blank"}},  // read as an extension file: no url
  };
  for (const StartAddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindow();
    const std::u16string address =
        c.extensionFile.empty()
            ? c.address
            : temp_.Write("page.wsp.js", platform::ToNarrow(c.extensionFile) + "// @name P\n");
    Start(address);
    Load(u"about:blank");
    EXPECT_EQ(view_.navigations, c.navigations);
    // The key stays the one of the address as given; the definition keeps it uncompleted.
    EXPECT_EQ(Stored(address, u"url"), address);
  }
}

// A process that hosts the Wisplets of many starts reads each one's relative paths against the
// folder of its own start, never against the process's current folder.
TEST_F(SiteWindowTest, RelativeAddressesAreReadAgainstTheFolderOfTheStart) {
  const testing::CTempFolder start;
  start.Write("local.wsp.js", "// @url local.html\n// @name Local\n");
  start.Write("local.html", "<p>x</p>");
  start.Write("next.html", "<p>y</p>");
  WindowEnvironment environment = Environment(u"local.wsp.js");
  environment.workingFolder = start.u16();
  CMainDlg& dlg = StartWith(environment);
  EXPECT_EQ(dlg.info().name, u"Local");
  Load(u"about:blank");
  EXPECT_EQ(view_.navigations.back(), FileAddressOfPath(start.u16("local.html")));
  // A local Wisplet's page may send the window to another file beside it.
  Page().navigate(u"next.html");
  EXPECT_EQ(view_.navigations.back(), FileAddressOfPath(start.u16("next.html")));
  // The key is the one of the address as given.
  EXPECT_EQ(Stored(u"local.wsp.js", u"url"), u"local.wsp.js");
}

TEST_F(SiteWindowTest, ABlankWispletAddressIsNotLoadedAgainAndAgain) {
  struct Case {
    const char* name;
    std::u16string address;
    std::u16string extensionFile;
  } cases[] = {
      {"about:blank", u"about:blank", u""},
      {"in capitals", u"ABOUT:Blank", u""},
      {"with a fragment", u"about:blank#top", u""},
      {"with a query", u"about:blank?x", u""},
      {"a wisplets link", u"wisplets://about:blank", u""},
      {"an extension file's address line", u"", u"// @url about:blank\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindow();
    const std::u16string address =
        c.extensionFile.empty()
            ? c.address
            : temp_.Write("blank.wsp.js", platform::ToNarrow(c.extensionFile) + "// @name B\n");
    Start(address);
    for (int i = 0; i < 3; ++i) Load(u"about:blank");
    EXPECT_EQ(view_.navigations, std::vector<std::u16string>{u"about:blank"});
  }
}

TEST_F(SiteWindowTest, AnAddressThatEndsOnTheBlankPageIsLoadedOnce) {
  Start(kSite);
  Load(u"about:blank");
  Load(u"about:blank");  // the address went straight back to the blank page
  EXPECT_EQ(view_.navigations, (std::vector<std::u16string>{u"about:blank", kSite}));
  // Once a page of its own has loaded, a later return to the blank page loads it again.
  Load(kSite);
  Load(u"about:blank");
  EXPECT_EQ(view_.navigations, (std::vector<std::u16string>{u"about:blank", kSite, kSite}));
}

TEST_F(SiteWindowTest, OnlyALocalWispletsPagesMayNavigateAnywhere) {
  const std::u16string page = temp_.Write("page.html", "<p>x</p>");
  const std::u16string local =
      temp_.Write("local.wsp.js", "// @url " + platform::ToNarrow(page) + "\n");
  const std::u16string webFromFile = temp_.Write("web.wsp.js", "// @url http://mail.test/\n");
  struct Case {
    const char* name;
    std::u16string address;
    PageNavigation rule;
  } cases[] = {
      {"web address", kSite, PageNavigation::WebOnly},
      {"web address without a scheme", u"mail.test/inbox", PageNavigation::WebOnly},
      {"local page", u"file:///srv/page.html", PageNavigation::Any},
      {"local path in an extension file's address line", local, PageNavigation::Any},
      {"extension file of a web site", webFromFile, PageNavigation::WebOnly},
      {"blank", u"about:blank", PageNavigation::WebOnly},
      {"nothing", u"", PageNavigation::WebOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindow();
    CMainDlg& dlg = Start(c.address);
    EXPECT_EQ(dlg.pageInterface().navigationRule(), c.rule);
    // Its popups, made with its environment, keep the rule; a popup resolves no address.
    CFakeWindowFrame popupFrame;
    CFakeBrowserView popupView;
    CMainDlg popup(WindowKind::Popup, popupFrame, popupView, dlg.environment());
    popup.Initialize();
    EXPECT_EQ(popup.pageInterface().navigationRule(), c.rule);
  }
}

// --- A page process that ends ---

TEST_F(SiteWindowTest, APageWhoseProcessEndsIsLoadedAgainOnceThenAMessageShows) {
  using std::chrono::seconds;
  const CPageRecovery::Time start = seconds(1000);
  CMainDlg& dlg = Start(kSite);
  Load(u"about:blank");
  Load(kSite);
  view_.navigations.clear();

  dlg.OnPageProcessGone(start);
  EXPECT_EQ(view_.navigations, std::vector<std::u16string>{kSite});
  EXPECT_TRUE(view_.messagePages.empty());
  Load(kSite);

  // Again within a minute: no more loading, a message with a way back.
  view_.statements.clear();
  dlg.OnPageProcessGone(start + seconds(59));
  EXPECT_EQ(view_.navigations.size(), 1u);
  ASSERT_EQ(view_.messagePages.size(), 1u);
  EXPECT_EQ(view_.messagePages[0].address, kSite);
  EXPECT_NE(view_.messagePages[0].html.find(u"href=\"http://mail.test/\""), std::u16string::npos);
  // The message page is the program's: no scripts, no name from its title.
  Load(kSite);
  dlg.OnTitleChanged(kStoppedPageTitle);
  EXPECT_TRUE(view_.statements.empty());
  EXPECT_FALSE(dlg.info().nameTaken);
  EXPECT_EQ(frame_.titles.back(), std::u16string(kStoppedPageTitle) + u" - Wisplets");
  // Its link loads the page, which is an ordinary page again.
  Load(kSite);
  EXPECT_EQ(AfterVerify().size(), 7u) << "the page scripts";

  // A minute after the last end, the page is loaded again once more.
  dlg.OnPageProcessGone(start + seconds(59 + 60));
  EXPECT_EQ(view_.navigations.size(), 2u);
  EXPECT_EQ(view_.messagePages.size(), 1u);
}

// A web process that ends whatever it shows (one that cannot start at all) ends the message
// page's too: the window then stops, instead of starting a new process for ever.
TEST_F(SiteWindowTest, AMessagePageWhoseProcessEndsTooIsNotShownAgain) {
  using std::chrono::seconds;
  CMainDlg& dlg = Start(kSite);
  Load(u"about:blank");
  Load(kSite);
  view_.navigations.clear();
  dlg.OnPageProcessGone(seconds(1000));
  dlg.OnPageProcessGone(seconds(1001));
  ASSERT_EQ(view_.messagePages.size(), 1u);
  for (int i = 2; i < 50; ++i) dlg.OnPageProcessGone(seconds(1000 + i));
  EXPECT_EQ(view_.messagePages.size(), 1u);
  EXPECT_EQ(view_.navigations.size(), 1u);
}

TEST_F(SiteWindowTest, APopupWhoseProcessEndsLoadsItsOwnPageAgain) {
  CMainDlg& popup = Start(kSite, WindowKind::Popup);
  Load(u"http://mail.test/compose");
  popup.OnPageProcessGone(CPageRecovery::Time(0));
  EXPECT_EQ(view_.navigations, std::vector<std::u16string>{u"http://mail.test/compose"});
  popup.OnPageProcessGone(CPageRecovery::Time(1));
  ASSERT_EQ(view_.messagePages.size(), 1u);
  EXPECT_EQ(view_.messagePages[0].address, u"http://mail.test/compose");
}

TEST(StoppedPageTest, TheAddressIsTextInTheMessageNeverMarkup) {
  const std::u16string html = StoppedPageHtml(u"http://x.test/?a=\"><script>alert('x')</script>&b");
  EXPECT_EQ(html.find(u"<script>"), std::u16string::npos);
  EXPECT_NE(html.find(u"href=\"http://x.test/?a=&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)"
                      u"&lt;/script&gt;&amp;b\""),
            std::u16string::npos);
  EXPECT_NE(html.find(std::u16string(u"<title>") + kStoppedPageTitle + u"</title>"),
            std::u16string::npos);
}

// --- Placement ---

struct PlacementCase {
  const char* name;
  std::optional<std::u16string> stored;  // the "dim" value
  Rect expectedRect;
  Rect expectedRestore;
  std::vector<ShowCommand> expectedShows;
  int expectedCentres;
};

// The fake frame starts at 10,20,410,320; centred in its 1920 x 1040 work area that is
// 760,370,1160,670. The second monitor covers 1920,0 to 3200,1024.
const PlacementCase kPlacementCases[] = {
    {"none stored: centred", std::nullopt, {760, 370, 1160, 670}, {760, 370, 1160, 670}, {}, 1},
    {"unreadable: centred", u"junk", {760, 370, 1160, 670}, {760, 370, 1160, 670}, {}, 1},
    {"normal", u"-,100,110,900,700", {100, 110, 900, 700}, {100, 110, 900, 700}, {}, 0},
    {"maximised",
     u"x,100,110,900,700",
     {100, 110, 900, 700},
     {100, 110, 900, 700},
     {ShowCommand::Maximize},
     0},
    {"minimised",
     u"m,100,110,900,700",
     {100, 110, 900, 700},
     {100, 110, 900, 700},
     {ShowCommand::Minimize},
     0},
    {"on the second monitor",
     u"-,2000,100,2600,600",
     {2000, 100, 2600, 600},
     {2000, 100, 2600, 600},
     {},
     0},
    {"partly on a monitor",
     u"-,-300,-200,100,100",
     {-300, -200, 100, 100},
     {-300, -200, 100, 100},
     {},
     0},
    // Wholly off every monitor: nothing applied, not centred, no rectangle to restore.
    {"off every monitor", u"x,-5000,-5000,-4000,-4000", {10, 20, 410, 320}, {0, 0, 0, 0}, {}, 0},
    {"below the second monitor", u"-,2000,1030,2600,1300", {10, 20, 410, 320}, {0, 0, 0, 0}, {}, 0},
};

TEST_F(SiteWindowTest, StoredPlacementIsRestored) {
  for (const PlacementCase& c : kPlacementCases) {
    SCOPED_TRACE(c.name);
    ResetWindow();
    if (c.stored) Store(kSite, u"dim", *c.stored);
    CMainDlg& dlg = Start(kSite);
    EXPECT_TRUE(SameRect(frame_.rect, c.expectedRect));
    EXPECT_TRUE(SameRect(dlg.placement().restoreRect(), c.expectedRestore));
    EXPECT_EQ(frame_.shows, c.expectedShows);
    EXPECT_EQ(frame_.centreCount, c.expectedCentres);
    registry_.SetString(kWispletKeys + KeyNameOf(kSite), u"dim", u"");
  }
}

// --- Exit and the rectangle to restore ---

TEST_F(SiteWindowTest, ExitSavesPlacementDestroysAndEndsTheLoop) {
  CMainDlg& dlg = Start(kSite);
  frame_.rect = {50, 60, 650, 460};
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Stored(kSite, u"dim"), u"-,50,60,650,460");
  EXPECT_EQ(frame_.destroyCount, 1);
  EXPECT_TRUE(dlg.destroyed());
  EXPECT_EQ(ui_.quitCodes, std::vector<int>{32776});
}

TEST_F(SiteWindowTest, ExitWhileMaximisedSavesTheRectangleFromBeforeAndTheNextStartUsesIt) {
  CMainDlg& dlg = Start(kSite);
  frame_.rect = {100, 100, 700, 500};
  // The user maximises: the window manager asks first, then changes the window.
  dlg.OnBeforeMinimiseOrMaximise();
  frame_.Show(ShowCommand::Maximize);
  frame_.rect = {0, 0, 1920, 1040};
  // Maximising again, and minimising the maximised window, keep the rectangle from before.
  dlg.OnBeforeMinimiseOrMaximise();
  EXPECT_TRUE(SameRect(dlg.placement().restoreRect(), {100, 100, 700, 500}));
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Stored(kSite, u"dim"), u"x,100,100,700,500");

  ResetWindow();
  Start(kSite);
  EXPECT_TRUE(SameRect(frame_.rect, {100, 100, 700, 500}));
  EXPECT_EQ(frame_.shows, std::vector<ShowCommand>{ShowCommand::Maximize});
}

TEST_F(SiteWindowTest, MinimisingAMaximisedWindowKeepsThePreMaximiseRectangle) {
  CMainDlg& dlg = Start(kSite);
  frame_.rect = {100, 100, 700, 500};
  dlg.OnBeforeMinimiseOrMaximise();
  frame_.Show(ShowCommand::Maximize);
  frame_.rect = {0, 0, 1920, 1040};
  dlg.OnBeforeMinimiseOrMaximise();  // now the minimise
  frame_.Show(ShowCommand::Minimize);
  dlg.OnMinimised();
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Stored(kSite, u"dim"), u"m,100,100,700,500");
}

TEST_F(SiteWindowTest, ExitWhileMaximisedWithoutARestoreRectangleSavesTheWindowRectangle) {
  Store(kSite, u"dim", u"-,-5000,-5000,-4000,-4000");  // ignored: no restore rectangle
  CMainDlg& dlg = Start(kSite);
  frame_.maximised = true;  // maximised by the start-up show command
  frame_.rect = {0, 0, 1920, 1040};
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Stored(kSite, u"dim"), u"x,0,0,1920,1040");
}

TEST_F(SiteWindowTest, ExitWithoutAUserInterfaceStillClosesTheWindow) {
  WindowEnvironment environment = Environment(kSite);
  environment.ui = nullptr;
  CMainDlg& dlg = StartWith(environment);
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(frame_.destroyCount, 1);
  EXPECT_TRUE(ui_.quitCodes.empty());
}

TEST_F(SiteWindowTest, ExitAndEscapeInAPopupAskThePageToClose) {
  CMainDlg& dlg = Start(kSite, WindowKind::Popup);
  dlg.OnCommand(kCmdExit);
  dlg.OnCommand(kCmdCancel);
  EXPECT_EQ(view_.tryCloseCount, 2);
  EXPECT_EQ(frame_.destroyCount, 0) << "the page did not agree";
  EXPECT_TRUE(ui_.quitCodes.empty());
  EXPECT_FALSE(registry_.KeyExists(kWispletKeys + KeyNameOf(kSite)));

  view_.onTryClose = [this] { dlg_->OnCloseRequested(); };  // now the page agrees
  dlg.OnCommand(kCmdCancel);
  EXPECT_EQ(frame_.destroyCount, 1);
  EXPECT_TRUE(dlg.destroyed());
}

TEST_F(SiteWindowTest, EscapeAndCloseBoxMinimiseAndHideTheMainWindow) {
  CMainDlg& dlg = Start(kSite);
  frame_.shows.clear();
  dlg.OnCommand(kCmdCancel);
  EXPECT_EQ(frame_.shows, std::vector<ShowCommand>{ShowCommand::Minimize});
  dlg.OnMinimised();
  EXPECT_EQ(frame_.shows, (std::vector<ShowCommand>{ShowCommand::Minimize, ShowCommand::Hide}));
  EXPECT_EQ(view_.tryCloseCount, 0);
  EXPECT_EQ(frame_.destroyCount, 0);
}

TEST_F(SiteWindowTest, PageCloseEndsOnlyPopups) {
  CMainDlg& main = Start(kSite);
  main.OnCloseRequested();
  EXPECT_EQ(frame_.destroyCount, 0) << "window.close() in the main window does nothing";
  ResetWindow();
  CMainDlg& popup = Start(kSite, WindowKind::Popup);
  popup.OnCloseRequested();
  EXPECT_EQ(frame_.destroyCount, 1);
}

// --- Resizing ---

TEST_F(SiteWindowTest, PagesSizeTheWindowAndItIsCentred) {
  struct Case {
    int32_t width, height;
    int32_t expectedWidth, expectedHeight;  // the window starts 400 x 300 at 10,20
  } cases[] = {
      {600, 400, 600, 400},
      {600, 0, 600, 300},
      {-5, 400, 400, 400},
      {0, 0, 400, 300},
      // The edges stop at the largest coordinate instead of wrapping around.
      {INT32_MAX, INT32_MAX, INT32_MAX - 10, INT32_MAX - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    ResetWindow();
    CMainDlg& dlg = Start(kSite);
    frame_.rect = {10, 20, 410, 320};
    frame_.centreCount = 0;
    dlg.OnResizeRequested(c.width, c.height);
    EXPECT_EQ(frame_.rect.right - frame_.rect.left, c.expectedWidth);
    EXPECT_EQ(frame_.rect.bottom - frame_.rect.top, c.expectedHeight);
    EXPECT_EQ(frame_.centreCount, 1);
  }
  // 600 x 400 centred in the 1920 x 1040 work area.
  frame_.rect = {10, 20, 410, 320};
  dlg_->OnResizeRequested(600, 400);
  EXPECT_TRUE(SameRect(frame_.rect, {660, 320, 1260, 720}));
}

// --- Title and learned name ---

TEST_F(SiteWindowTest, FirstRealTitleBecomesTheNameOnce) {
  CMainDlg& dlg = Start(kSite);
  const std::u16string fromAddress = dlg.info().name;
  dlg.OnTitleChanged(u"about:blank");
  EXPECT_FALSE(dlg.info().nameTaken) << "about:blank is never a name";
  EXPECT_EQ(Stored(kSite, u"name"), fromAddress);
  EXPECT_EQ(frame_.titles.back(), u"about:blank - Wisplets");
  dlg.OnTitleChanged(u"About:Blank");  // only the exact text is skipped
  dlg.OnTitleChanged(u"Inbox (3)");
  EXPECT_EQ(dlg.info().name, u"About:Blank");
  EXPECT_EQ(Stored(kSite, u"name"), u"About:Blank");
  EXPECT_EQ(dlg.windowTitle(), u"Inbox (3) - Wisplets");
  EXPECT_EQ(frame_.titles.back(), u"Inbox (3) - Wisplets");
}

TEST_F(SiteWindowTest, TitleIsLearnedFromTheFirstTitleThatIsNotTheStartPage) {
  CMainDlg& dlg = Start(kSite);
  dlg.OnTitleChanged(u"about:blank");
  dlg.OnTitleChanged(u"Mail");
  dlg.OnTitleChanged(u"Mail - 2 new");
  EXPECT_EQ(Stored(kSite, u"name"), u"Mail");
  EXPECT_EQ(frame_.titles.back(), u"Mail - 2 new - Wisplets");
}

TEST_F(SiteWindowTest, LearnedNameDropsTheUnreadCountButTheCaptionKeepsIt) {
  CMainDlg& dlg = Start(kSite);
  dlg.OnTitleChanged(u"(3) Inbox");
  EXPECT_EQ(Stored(kSite, u"name"), u"Inbox");
  EXPECT_EQ(dlg.windowTitle(), u"(3) Inbox - Wisplets");
}

TEST_F(SiteWindowTest, PopupsAndExtensionNamesNeverLearnTheTitle) {
  const std::u16string file = temp_.Write("mail.wsp.js",
                                          "// @url http://mail.test/\n"
                                          "// @name Mail Box\nrun();\n");
  CMainDlg& ext = Start(file);
  ext.OnTitleChanged(u"Inbox");
  EXPECT_EQ(Stored(file, u"name"), u"Mail Box");
  EXPECT_EQ(frame_.titles.back(), u"Inbox - Wisplets");

  ResetWindow();
  CMainDlg& popup = Start(kSite, WindowKind::Popup);
  popup.OnTitleChanged(u"Inbox");
  EXPECT_EQ(frame_.titles.back(), u"Inbox - Wisplets");
  EXPECT_FALSE(registry_.KeyExists(kWispletKeys + KeyNameOf(kSite)));
}

// --- Commands ---

TEST_F(SiteWindowTest, CommandsRunTheirStatements) {
  struct Case {
    int id;
    const char16_t* statement;
    bool bringsForward;
  } cases[] = {
      {kCmdPreferences, u"try{ SSB.prefs.pane.show() } catch(e){}", true},
      {kCmdClearPreferences, u"try{ SSB.prefs.clear() } catch(e){}", false},
      {kCmdOpenConsole, u"try{ SSB.console.init('debug') } catch(e){}", false},
  };
  CMainDlg& dlg = Start(kSite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    view_.statements.clear();
    frame_.bringToFrontCount = 0;
    dlg.OnCommand(c.id);
    EXPECT_EQ(view_.statements, std::vector<std::u16string>{c.statement});
    EXPECT_EQ(frame_.bringToFrontCount, c.bringsForward ? 1 : 0);
  }
}

TEST_F(SiteWindowTest, PageMenuEntriesRunTheirActions) {
  CMainDlg& dlg = Start(kSite);
  Page().addMenuItem(u"Compose", u"wispletsMenu.run(0)", 0);
  Page().addMenuItem(u"-", u"", 0);
  Page().addMenuItem(u"Refresh", u"wispletsMenu.run(2)", 1);
  ASSERT_EQ(Page().menuItems().size(), 3u);
  EXPECT_TRUE(Page().menuItems()[2].disabled);
  EXPECT_FALSE(Page().menuItems()[0].disabled);

  dlg.OnCommand(10000);
  dlg.OnCommand(10002);
  EXPECT_EQ(view_.statements,
            (std::vector<std::u16string>{u"wispletsMenu.run(0)", u"wispletsMenu.run(2)"}));
  EXPECT_EQ(frame_.bringToFrontCount, 2);

  for (int id : {9999, 10003, 11000, 11001, -1, 32777}) dlg.OnCommand(id);
  EXPECT_EQ(view_.statements.size(), 2u) << "entries that do not exist run nothing";

  Page().clearMenuItems();
  dlg.OnCommand(10000);
  EXPECT_EQ(view_.statements.size(), 2u);
}

TEST_F(SiteWindowTest, MenuKeepsNoMoreEntriesThanItHasIds) {
  CMainDlg& dlg = Start(kSite);
  for (int i = 0; i < 1100; ++i) {
    Page().addMenuItem(u"x", u"a" + std::u16string(1, u'0' + i % 10), 0);
  }
  EXPECT_EQ(Page().menuItems().size(), 1001u);
  dlg.OnCommand(kCmdLastPageItem);
  EXPECT_EQ(view_.statements, std::vector<std::u16string>{u"a0"});
}

TEST_F(SiteWindowTest, MenuActionMayChangeTheMenuWhileItRuns) {
  CMainDlg& dlg = Start(kSite);
  Page().addMenuItem(u"Reset", u"reset()", 0);
  view_.onStatement = [this](const std::u16string&) { Page().clearMenuItems(); };
  dlg.OnCommand(10000);
  EXPECT_EQ(view_.statements, std::vector<std::u16string>{u"reset()"});
}

TEST_F(SiteWindowTest, DesktopShortcutStartsThisWisplet) {
  const std::u16string desktop = platform::GetDesktopFolder();
  ASSERT_FALSE(desktop.empty());
  CMainDlg& dlg = Start(kSite);
  dlg.OnTitleChanged(u"Mail");
  dlg.OnCommand(kCmdDesktopShortcut);
  ASSERT_EQ(shell_.shortcuts.size(), 1u);
  const auto& shortcut = shell_.shortcuts[0];
  EXPECT_EQ(shortcut.target, platform::MakeAbsolutePath(temp_.u16("bin/wisplets")));
  EXPECT_EQ(shortcut.arguments, kSite);
  EXPECT_EQ(shortcut.description, u"Mail");
  EXPECT_EQ(shortcut.linkPath,
            platform::JoinPath(desktop, u"Mail" + platform::ShortcutFileSuffix()));
  EXPECT_EQ(shortcut.iconPath, GetIconCachePath(KeyNameOf(kSite)));
}

TEST_F(SiteWindowTest, NoDesktopShortcutForANameThatCouldLeaveTheDesktop) {
  CMainDlg& dlg = Start(kSite);
  dlg.OnTitleChanged(u"../Mail/Inbox");
  dlg.OnCommand(kCmdDesktopShortcut);
  EXPECT_TRUE(shell_.shortcuts.empty());
}

// --- Module lock ---

TEST_F(SiteWindowTest, WindowHoldsOneModuleLockAndGivesItBackOnce) {
  module_.Lock();  // another reason to live: the time-outs stay as they are
  {
    CMainDlg& dlg = Start(kSite);
    EXPECT_EQ(module_.LockCount(), 2);
    dlg.OnDestroyed();
    dlg.OnDestroyed();
    EXPECT_EQ(module_.LockCount(), 1);
    EXPECT_EQ(module_.shutdownTimeoutMs(), CServerModule::kDefaultShutdownTimeoutMs);
    EXPECT_EQ(module_.pauseMs(), CServerModule::kDefaultPauseMs);
    dlg_.reset();
    EXPECT_EQ(module_.LockCount(), 1);
  }
  module_.Unlock();

  // A window dropped without its destruction being reported still gives its lock back.
  Start(kSite);
  EXPECT_EQ(module_.LockCount(), 1);
  dlg_.reset();
  EXPECT_EQ(module_.LockCount(), 0);
}

TEST_F(SiteWindowTest, LastWindowEndsTheProcessWithoutDelay) {
  CMainDlg& dlg = Start(kSite);
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(module_.LockCount(), 0);
  EXPECT_EQ(module_.shutdownTimeoutMs(), 0u);
  EXPECT_EQ(module_.pauseMs(), 0u);
}

TEST_F(SiteWindowTest, WindowWithoutAModuleHoldsNoLock) {
  WindowEnvironment environment = Environment(kSite);
  environment.moduleLock = nullptr;
  CMainDlg& dlg = StartWith(environment);
  dlg.OnCommand(kCmdExit);
  EXPECT_TRUE(dlg.destroyed());
  EXPECT_EQ(module_.LockCount(), 0);
  EXPECT_EQ(module_.shutdownTimeoutMs(), CServerModule::kDefaultShutdownTimeoutMs);
}

// --- Several Wisplets in one process ---

TEST_F(SiteWindowTest, TwoWispletsInOneProcessKeepTheirOwnAddresses) {
  constexpr char16_t kOther[] = u"http://news.test/";
  CMainDlg& mail = Start(kSite);
  testing::CFakeWindowFrame otherFrame;
  testing::CFakeBrowserView otherView;
  CMainDlg news(WindowKind::Main, otherFrame, otherView, Environment(kOther));
  otherFrame.onDestroy = [&news] { news.OnDestroyed(); };
  news.Initialize();
  EXPECT_EQ(module_.LockCount(), 2) << "one module, one lock per window";

  mail.OnLoadFinished(u"about:blank");
  news.OnLoadFinished(u"about:blank");
  EXPECT_EQ(view_.navigations.back(), kSite);
  EXPECT_EQ(otherView.navigations.back(), kOther);

  mail.OnTitleChanged(u"Mail");
  news.OnTitleChanged(u"News");
  mail.OnCommand(kCmdDesktopShortcut);
  news.OnCommand(kCmdDesktopShortcut);
  if (!shell_.shortcuts.empty()) {  // no desktop folder here: no shortcuts at all
    ASSERT_EQ(shell_.shortcuts.size(), 2u);
    EXPECT_EQ(shell_.shortcuts[0].arguments, kSite);
    EXPECT_EQ(shell_.shortcuts[1].arguments, kOther);
  }

  frame_.rect = {50, 60, 650, 460};
  otherFrame.rect = {70, 80, 670, 480};
  news.OnCommand(kCmdExit);
  EXPECT_EQ(Stored(kOther, u"dim"), u"-,70,80,670,480");
  EXPECT_EQ(Stored(kSite, u"dim"), u"") << "the other window's placement is its own";
  EXPECT_FALSE(mail.destroyed());
  EXPECT_EQ(module_.LockCount(), 1);
}

// --- Who wrote a statement ---

TEST_F(SiteWindowTest, StatementsSayWhoWroteThem) {
  const std::u16string file = temp_.Write("mail.wsp.js",
                                          "// @url http://mail.test/\n"
                                          "// @name Mail\nrun();\n");
  CMainDlg& dlg = Start(file);
  Load(u"about:blank");
  Load(u"http://mail.test/inbox");
  ASSERT_EQ(view_.statements.size(), view_.sources.size());
  // The verify statement and the seven page scripts are the program's; the extension script,
  // last, is the Wisplet's.
  ASSERT_EQ(view_.sources.size(), 9u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(view_.sources[i], ScriptSource::Program) << i;
  EXPECT_EQ(view_.sources[8], ScriptSource::Page);

  struct Case {
    const char* name;
    std::function<void()> act;
    ScriptSource source;
  } cases[] = {
      {"preferences", [&] { dlg.OnCommand(kCmdPreferences); }, ScriptSource::Program},
      {"clear preferences", [&] { dlg.OnCommand(kCmdClearPreferences); }, ScriptSource::Program},
      {"console", [&] { dlg.OnCommand(kCmdOpenConsole); }, ScriptSource::Program},
      {"a page's menu entry", [&] { dlg.OnCommand(kCmdFirstPageItem); }, ScriptSource::Page},
      {"a page's javascript: address", [&] { Page().navigate(u"javascript:go()"); },
       ScriptSource::Page},
  };
  Page().addMenuItem(u"Go", u"go()", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.sources.clear();
    c.act();
    EXPECT_EQ(view_.sources, std::vector<ScriptSource>{c.source});
  }
}

TEST_F(SiteWindowTest, AWispletAddressThatIsCodeRunsInTheStartPageAndLoadsNothing) {
  for (const char16_t* address :
       {u"javascript:alert(1)", u"wisplets://JavaScript:alert(1)", u" java\tscript:alert(1)"}) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(address)));
    ResetWindow();
    Start(address);
    Load(u"about:blank");
    EXPECT_EQ(view_.navigations, std::vector<std::u16string>{u"about:blank"});
    EXPECT_EQ(view_.statements, std::vector<std::u16string>{u"alert(1)"});
    EXPECT_EQ(view_.sources, std::vector<ScriptSource>{ScriptSource::Page});
  }
}

// --- After the window ---

TEST_F(SiteWindowTest, EverythingIsQuietAfterTheWindowIsGone) {
  CMainDlg& dlg = Start(kSite);
  CPageInterface& page = Page();
  page.setValue(0, u"kept");
  page.addMenuItem(u"A", u"a()", 0);
  dlg.OnDestroyed();
  const size_t navigations = view_.navigations.size();
  const size_t titles = frame_.titles.size();
  const size_t shows = frame_.shows.size();

  page.setValue(0, u"changed");
  EXPECT_EQ(page.getValue(0), u"");
  EXPECT_FALSE(page.visible());
  page.setIcon(u"http://mail.test/i.ico");
  page.addMenuItem(u"B", u"b()", 0);
  page.clearMenuItems();
  page.notify(u"<b>x</b>", 100, 100, 5, CVariant::Bool(true));
  page.navigate(u"http://other.test/");
  page.navigate(u"javascript:x()");
  page.ensureVisible();
  page.verify(CVariant::Bool(true));
  CMemoryPostBodySink body;
  EXPECT_EQ(page.getPostBody(CVariant::Object({{u"a", u"1"}}), CVariant::Object(), body),
            PostBodyStatus::Built);
  EXPECT_TRUE(body.bytes().empty());
  dlg.OnLocationChanged(u"http://other.test/");
  Load(u"about:blank");
  dlg.OnTitleChanged(u"T");
  EXPECT_EQ(dlg.OnNewWindow(u"http://other.test/"), NewWindowAction::External);
  dlg.OnCloseRequested();
  dlg.OnResizeRequested(100, 100);
  dlg.OnBeforeMinimiseOrMaximise();
  dlg.OnMinimised();
  for (int id :
       {int{kCmdCancel}, int{kCmdExit}, int{kCmdPreferences}, int{kCmdDesktopShortcut}, 10000}) {
    dlg.OnCommand(id);
  }
  ScriptError error;
  dlg.OnScriptError(error);
  dlg.RunScript(u"x", ScriptSource::Program);
  dlg.BringToFront();
  dlg.Minimize();
  dlg.ClosePopup();

  EXPECT_EQ(Stored(kSite, u"values"), u"kept");
  EXPECT_EQ(page.menuItems().size(), 1u);
  EXPECT_EQ(page.iconUrl(), u"");
  EXPECT_EQ(page.verifyResult().kind(), CVariant::Kind::Empty);
  EXPECT_EQ(dlg.locationUrl(), u"");
  EXPECT_EQ(view_.navigations.size(), navigations);
  EXPECT_TRUE(view_.statements.empty());
  EXPECT_EQ(view_.tryCloseCount, 0);
  EXPECT_EQ(frame_.titles.size(), titles);
  EXPECT_EQ(frame_.shows.size(), shows);
  EXPECT_EQ(frame_.bringToFrontCount, 0);
  EXPECT_EQ(frame_.destroyCount, 0);
  EXPECT_EQ(frame_.setRectCount, 0);
  EXPECT_TRUE(shell_.opened.empty());
  EXPECT_TRUE(shell_.shortcuts.empty());
  EXPECT_TRUE(ui_.quitCodes.empty());
  EXPECT_FALSE(platform::PathExists(platform::JoinPath(GetAppDataFolder(), u"js.error.log")));
}

}  // namespace
}  // namespace wisplets
