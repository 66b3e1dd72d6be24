// The notification-area icon and the window menu of a site window: the menu model, the
// icon's mouse rules, its tooltip, the commands coming back, and the window without a tray.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "model/Utf.h"
#include "window/TrayIcon.h"

namespace wisplets {
namespace {

using testing::CFakeTrayIcon;
using testing::SiteWindowTest;

// KeyNameOf turns this address into the name its values are stored under and into part of the
// icon's identity.
constexpr char16_t kSite[] = u"http://mail.test/";

// One line per entry: "-" for a separator, "text #id" for a command ("(grey)" when disabled),
// "text >" for a submenu with its entries indented below it.
void Render(const TrayMenu& menu, const std::string& indent, std::vector<std::string>& lines) {
  for (const TrayMenuEntry& entry : menu) {
    switch (entry.kind) {
      case TrayMenuEntry::Kind::Separator:
        lines.push_back(indent + "-");
        break;
      case TrayMenuEntry::Kind::Command:
        lines.push_back(indent +
                        (entry.check == TrayMenuEntry::Check::On    ? "[x] "
                         : entry.check == TrayMenuEntry::Check::Off ? "[ ] "
                                                                    : "") +
                        Utf16ToUtf8(entry.text) + " #" + std::to_string(entry.command) +
                        (entry.enabled ? "" : " (grey)"));
        break;
      case TrayMenuEntry::Kind::Submenu:
        lines.push_back(indent + Utf16ToUtf8(entry.text) + " >");
        // Each level adds two spaces, so the expected lines show which submenu an entry belongs
        // to.
        Render(entry.children, indent + "  ", lines);
        break;
    }
  }
}

std::vector<std::string> Lines(const TrayMenu& menu) {
  std::vector<std::string> lines;
  Render(menu, "", lines);
  return lines;
}

// The title "-" makes a separator. Command ids are 10000 plus the position, and the separator
// takes one too: A is 10000 and B is 10002, not 10001.
const std::vector<MenuItem> kExampleItems = {
    {u"A", u"report('A')", false},
    {u"-", u"", false},
    {u"B", u"report('B')", true},
};

// The empty answer passed to BuildWindowMenu stands for a page that has not answered yet, which is
// why Preferences is grey in each case. The separator after the page's entries belongs to them and
// goes away when there are none.
TEST(WindowMenu, PageEntriesComeFirstAndDeveloperOnlyWithControl) {
  struct Case {
    const char* name;
    std::vector<MenuItem> items;
    ControlKey control;
    std::vector<std::string> expected;
  } cases[] = {
      {"example without Control",
       kExampleItems,
       ControlKey::Up,
       {"A #10000", "-", "B #10002 (grey)", "-", "Wisplet Preferences #32775 (grey)",
        "Create Desktop Shortcut #32778", "Exit #32776"}},
      {"example with Control",
       kExampleItems,
       ControlKey::Down,
       {"A #10000", "-", "B #10002 (grey)", "-", "Developer >",
        "  Clear this Wisplet's Preferences #32787", "  Open Debug console #32785",
        "Wisplet Preferences #32775 (grey)", "Create Desktop Shortcut #32778", "Exit #32776"}},
      {"no page entries: no separator either",
       {},
       ControlKey::Up,
       {"Wisplet Preferences #32775 (grey)", "Create Desktop Shortcut #32778", "Exit #32776"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(BuildWindowMenu(c.items, CVariant(), c.control)), c.expected) << c.name;
  }
}

// With None, both the entry and its separator are left out and the menu ends with Exit. Off still
// shows the entry, with an empty box.
TEST(WindowMenu, TheMuteEntryComesLastWithItsTick) {
  const std::vector<std::string> fixed = {"A #10000",
                                          "-",
                                          "B #10002 (grey)",
                                          "-",
                                          "Wisplet Preferences #32775 (grey)",
                                          "Create Desktop Shortcut #32778",
                                          "Exit #32776"};
  struct Case {
    TrayMenuEntry::Check mute;
    std::vector<std::string> after;
  } cases[] = {
      {TrayMenuEntry::Check::None, {}},
      {TrayMenuEntry::Check::Off, {"-", "[ ] Mute notifications #32791"}},
      {TrayMenuEntry::Check::On, {"-", "[x] Mute notifications #32791"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Lines(BuildWindowMenu(kExampleItems, CVariant(), ControlKey::Up, u"", c.mute)),
              expected);
  }
}

// The type counts as well as the value: numbers, texts and objects that a script would take as
// true leave the entry grey.
TEST(WindowMenu, PreferencesAreEnabledOnlyForTheBooleanTrue) {
  struct Case {
    const char* name;
    CVariant answer;
    bool enabled;
  } cases[] = {
      {"true", CVariant::Bool(true), true},
      {"false", CVariant::Bool(false), false},
      {"no answer yet", CVariant(), false},
      {"null", CVariant::Null(), false},
      {"the number -1, true's 16 bits", CVariant::Int32(-1), false},
      {"the number 1", CVariant::Int32(1), false},
      {"a text", CVariant::String(u"true"), false},
      {"an object", CVariant::Object(), false},
  };
  for (const Case& c : cases) {
    // Without page entries and without Control, Preferences is the first entry. The assertion on
    // its command makes sure that the right entry is looked at.
    const TrayMenu menu = BuildWindowMenu({}, c.answer, ControlKey::Up);
    ASSERT_EQ(menu.front().command, kCmdPreferences);
    EXPECT_EQ(menu.front().enabled, c.enabled) << c.name;
  }
}

// Lengths are in UTF-16 units. After 63 letters the emoji's halves would be units 64 and 65, so
// the cut moves back to 63 and drops the whole pair. After 62 letters both halves fit, and the
// result has exactly 64 units.
TEST(TrayTooltip, IsCutToSixtyFourUnitsAndNeverInsideACharacter) {
  const std::u16string sixtyFour(64, u'x');
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {"short", u"Mail - Wisplets", u"Mail - Wisplets"},
      {"exactly 64", sixtyFour, sixtyFour},
      {"65", sixtyFour + u"y", sixtyFour},
      {"a pair across the cut", std::u16string(63, u'x') + u"\U0001F600tail",
       std::u16string(63, u'x')},
      {"a pair just before the cut", std::u16string(62, u'x') + u"\U0001F600tail",
       std::u16string(62, u'x') + u"\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutTooltip(c.text), c.expected) << c.name;
}

// A main window with its fake icon; the page answers the menu's verify statement with
// `trayAnswer_` when it is set (a page without SSB answers nothing).
class TrayIconTest : public SiteWindowTest {
 protected:
  // Puts a handler in front of the fixture's: it counts and answers the tray's verify statement
  // itself and passes the others on. It goes in after Start, so statements run while the window
  // initialises reach only the fixture's handler. ResetWindow replaces the view and this handler
  // with it, so a test that resets the window must call StartMain again.
  CMainDlg& StartMain() {
    CMainDlg& dlg = Start(kSite);
    auto injector = view_.onStatement;
    view_.onStatement = [this, injector](const std::u16string& statement) {
      if (statement == kTrayVerifyStatement) {
        ++trayVerifies_;
        if (trayAnswer_) dlg_->pageInterface().verify(*trayAnswer_);
        return;
      }
      if (injector) injector(statement);
    };
    return dlg;
  }
  // Needs a window that has created an icon, as the pointer is used unchecked. After several
  // starts it gives the newest icon.
  CFakeTrayIcon& Icon() { return *trays_.last; }
  // The page adds the example's three entries.
  void AddExampleEntries() {
    for (const MenuItem& item : kExampleItems) {
      Page().addMenuItem(item.title, item.action, item.disabled ? 1 : 0);
    }
  }
  // The user right-clicks the icon and picks `command` from the menu it opened.
  void RightClickAndChoose(int command) {
    // The release has to come first: a command runs only when the menu shown last offered it, as
    // CommandsTheMenuDidNotOfferDoNothing checks.
    Icon().events.OnTrayMouse(TrayMouse::RightRelease);
    Icon().events.OnMenuCommand(command);
  }

  // Empty stands for a page that does not call verify at all, which has another effect than the
  // answer false: the earlier answer stays in force.
  std::optional<CVariant> trayAnswer_;
  // Counts the verify statements run for the menu, answered or not.
  int trayVerifies_ = 0;
};

TEST_F(TrayIconTest, MainWindowsGetAnIconThatFollowsTheTitleAndGoesWithTheWindow) {
  CMainDlg& dlg = StartMain();
  ASSERT_EQ(trays_.created, 1);
  EXPECT_EQ(Icon().adds, 1);
  EXPECT_EQ(Icon().tooltip, u"Wisplets");
  EXPECT_EQ(Icon().icon, nullptr) << "the program's own icon";
  EXPECT_EQ(Icon().identity, u"wisplets-" + KeyNameOf(kSite));
  EXPECT_TRUE(dlg.tray().installed());

  const std::u16string longTitle(70, u't');
  dlg.OnTitleChanged(longTitle);
  // The full text would have 70 + 11 = 81 units, so the cut to 64 leaves only letters of the title
  // and nothing of the suffix.
  EXPECT_EQ(Icon().tooltip, (longTitle + u" - Wisplets").substr(0, 64));

  // The icon has to go when the window closes and not when its object is destroyed: dlg is still
  // alive in the next lines.
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Icon().removes, 1);
  EXPECT_FALSE(dlg.tray().installed());
}

TEST_F(TrayIconTest, TheTitlesCountSetsAndClearsTheBadgeOnlyWhenItChanges) {
  CMainDlg& dlg = StartMain();
  for (const char16_t* title : {u"(3) x", u"(3) y", u"[120] x", u"x", u"y", u"(1) x"}) {
    dlg.OnTitleChanged(title);
  }
  // Six titles give four calls: 3, nothing for the same 3, 120, 0 to clear, nothing for the second
  // title without a count, and 1.
  EXPECT_EQ(Icon().badges, (std::vector<uint64_t>{3, 120, 0, 1}));
  EXPECT_EQ(Icon().tooltip, u"(1) x - Wisplets") << "the tooltip keeps the whole title";
}

// Counts the popups a page's notify opens.
class CCountingAlertHost : public IAlertHost {
 public:
  void OpenAlert(const AlertRequest&, std::shared_ptr<IAlertOwner>) override { ++opened; }
  bool PagePopupsSilenced() const override { return desktopQuiet; }
  int opened = 0;
  bool desktopQuiet = false;
};

TEST_F(TrayIconTest, MuteTogglesTheStoredValueTheTickAndThePagesPopups) {
  CCountingAlertHost alerts;
  // The alert host has to be in the environment before the window is created, so this test cannot
  // use StartMain, which builds its own.
  WindowEnvironment environment = Environment(kSite);
  environment.alerts = &alerts;
  StartWith(environment);
  const auto notify = [this] { Page().notify(u"<b>hi</b>", 100, 100, 1, CVariant()); };
  // Opens a new menu on each call and reads its last entry, the mute one. That menu is also what
  // makes the following kCmdToggleMute count as offered.
  const auto tick = [this] {
    Icon().events.OnTrayMouse(TrayMouse::RightRelease);
    return Icon().menus.back().back().check;
  };

  notify();
  EXPECT_EQ(alerts.opened, 1);
  EXPECT_EQ(tick(), TrayMenuEntry::Check::Off);
  Icon().events.OnMenuCommand(kCmdToggleMute);
  EXPECT_EQ(Stored(kSite, u"muted"), u"yes");
  EXPECT_EQ(tick(), TrayMenuEntry::Check::On);
  notify();
  EXPECT_EQ(alerts.opened, 1) << "muted";
  Icon().events.OnMenuCommand(kCmdToggleMute);
  EXPECT_EQ(Stored(kSite, u"muted"), u"") << "removed";
  EXPECT_EQ(tick(), TrayMenuEntry::Check::Off);
  notify();
  EXPECT_EQ(alerts.opened, 2);

  // The desktop's do-not-disturb silences the page too; any stored text but "yes" is unmuted.
  alerts.desktopQuiet = true;
  notify();
  EXPECT_EQ(alerts.opened, 2);
  alerts.desktopQuiet = false;
  for (const char16_t* text : {u"YES", u"no", u""}) {
    // The test writes the value directly, and the next notify already follows it, so muting goes
    // by what is stored at that moment. The three texts raise the count from 2 to 4: YES is
    // matched without regard to case and adds nothing, the other two add one each.
    Store(kSite, u"muted", text);
    notify();
  }
  EXPECT_EQ(alerts.opened, 4) << "YES mutes; no and empty do not";
}

TEST_F(TrayIconTest, PopupsHaveNoIcon) {
  Start(kSite, WindowKind::Popup);
  EXPECT_EQ(trays_.created, 0);
}

TEST_F(TrayIconTest, AnIconThatCannotBeAddedIsNeitherUpdatedNorRemoved) {
  // Has to be set before the start, because the icon is added while the window initialises. The
  // factory still makes an icon object, so Icon() can be used, but the window must not call its
  // setters or remove it.
  trays_.canAdd = false;
  CMainDlg& dlg = StartMain();
  EXPECT_FALSE(dlg.tray().installed());
  EXPECT_FALSE(dlg.tray().SetTooltipText(u"title"));
  EXPECT_FALSE(dlg.tray().SetIcon(nullptr));
  EXPECT_EQ(Icon().tooltipSets, 0);
  EXPECT_EQ(Icon().iconSets, 0);
  dlg.OnCommand(kCmdExit);
  EXPECT_EQ(Icon().removes, 0);
}

TEST_F(TrayIconTest, AnEmptyTooltipIsRefused) {
  CMainDlg& dlg = StartMain();
  EXPECT_FALSE(dlg.tray().SetTooltipText(u""));
  // The count is still 0 although the icon has a tooltip from the start: that first text comes
  // with adding the icon, not through a set.
  EXPECT_EQ(Icon().tooltipSets, 0);
}

// A double click counts as one more press. Windows' press and double click are therefore two
// toggles and leave the window as it was, while a double click alone is one toggle and hides it.
TEST_F(TrayIconTest, LeftPressAndDoubleClickToggleTheWindow) {
  struct Case {
    const char* name;
    std::vector<TrayMouse> messages;
    bool visibleAtEnd;
  } cases[] = {
      {"press hides", {TrayMouse::LeftPress}, false},
      {"press, press: back", {TrayMouse::LeftPress, TrayMouse::LeftPress}, true},
      // Windows sends a press and then a double click for the second press of a double click.
      {"double click: hidden and back", {TrayMouse::LeftPress, TrayMouse::LeftDoubleClick}, true},
      {"double click alone hides", {TrayMouse::LeftDoubleClick}, false},
      {"other messages do nothing", {TrayMouse::Other}, true},
  };
  for (const Case& c : cases) {
    // A new frame for each case, since what the last one left as visible or minimised would decide
    // the next toggle.
    ResetWindow();
    CMainDlg& dlg = StartMain();
    frame_.visible = true;
    for (TrayMouse message : c.messages) {
      // A press only asks for the minimise, and the window hides once it is told that this
      // happened. The earlier state is kept so that OnMinimised is called for the change alone,
      // and not again for a window that was already minimised.
      const bool wasMinimised = frame_.minimised;
      Icon().events.OnTrayMouse(message);
      // The window manager reports the minimise the logic asked for.
      if (!wasMinimised && frame_.minimised) dlg.OnMinimised();
    }
    EXPECT_EQ(frame_.visible && !frame_.minimised, c.visibleAtEnd) << c.name;
    EXPECT_TRUE(Icon().menus.empty()) << c.name;
  }
}

// Between the request and the window manager's report the frame still says that it is not
// minimised. Going by that, the second press would minimise again, so the window has to go by what
// it last asked for.
TEST_F(TrayIconTest, ADoubleClickFasterThanTheWindowManagerStillEndsWhereItStarted) {
  CMainDlg& dlg = StartMain();
  frame_.visible = true;
  Icon().events.OnTrayMouse(TrayMouse::LeftPress);
  ASSERT_EQ(frame_.shows.back(), ShowCommand::Minimize);
  frame_.minimised = false;  // not carried out yet
  Icon().events.OnTrayMouse(TrayMouse::LeftDoubleClick);
  EXPECT_EQ(frame_.bringToFrontCount, 1) << "the second press asks for the window back";
  // The window manager minimises it now, and restores it next, in the order it was asked.
  frame_.minimised = true;
  dlg.OnMinimised();
  EXPECT_TRUE(frame_.visible) << "not hidden on its way back";
  // Later clicks go by the window's state again.
  frame_.minimised = false;
  Icon().events.OnTrayMouse(TrayMouse::LeftPress);
  EXPECT_EQ(frame_.shows.back(), ShowCommand::Minimize);
  dlg.OnMinimised();
  EXPECT_FALSE(frame_.visible);
}

// A hidden window counts as away even when it is not minimised. Looking only at the minimised
// state, the first click would try to minimise a window that nobody sees.
TEST_F(TrayIconTest, AHiddenWindowThatIsNotMinimisedComesBackOnOneClick) {
  StartMain();
  frame_.visible = false;  // started hidden
  Icon().events.OnTrayMouse(TrayMouse::LeftPress);
  EXPECT_EQ(frame_.bringToFrontCount, 1);
  EXPECT_TRUE(frame_.visible);
}

TEST_F(TrayIconTest, RightReleaseAsksThePageThenShowsTheMenuAtThePointer) {
  StartMain();
  AddExampleEntries();
  view_.holdDone = true;  // the page's answer comes later, as in a real web view
  trayAnswer_ = CVariant::Bool(true);
  Icon().control = ControlKey::Down;
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  // The page has already called verify here, yet the menu waits until the statement is reported as
  // done. It has to, because a page without SSB never calls verify and the menu must open for it
  // as well.
  EXPECT_EQ(trayVerifies_, 1);
  EXPECT_TRUE(Icon().menus.empty()) << "not before the page has answered";
  // Control is read at the click: letting go of it before the page answers changes nothing.
  Icon().control = ControlKey::Up;
  view_.FinishPending();
  ASSERT_EQ(Icon().menus.size(), 1u);
  EXPECT_EQ(Icon().places, std::vector<MenuPlace>{MenuPlace::Pointer});
  // Preferences is not grey because the answer came in before the menu was built, and Developer is
  // there because Control was down at the click.
  EXPECT_EQ(Lines(Icon().menus[0]),
            (std::vector<std::string>{"A #10000", "-", "B #10002 (grey)", "-", "Developer >",
                                      "  Clear this Wisplet's Preferences #32787",
                                      "  Open Debug console #32785", "Wisplet Preferences #32775",
                                      "Create Desktop Shortcut #32778", "Exit #32776", "-",
                                      "[ ] Mute notifications #32791"}));
}

TEST_F(TrayIconTest, AHandOverOffersToKeepItsHostInsideAndReopensItThere) {
  CMainDlg& dlg = StartMain();
  dlg.OnLocationChanged(kSite);
  // Looks at the menu shown last, so a right release has to come before each call. rfind with
  // position 0 tests whether the line starts with the text.
  const auto keepEntries = [this] {
    std::vector<std::string> found;
    for (const std::string& line : Lines(Icon().menus.back())) {
      if (line.rfind("Keep ", 0) == 0) found.push_back(line);
    }
    return found;
  };
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  EXPECT_TRUE(keepEntries().empty()) << "nothing was handed over yet";

  // A mail address has no host; the entry names the last web address's host.
  EXPECT_EQ(dlg.OnNewWindow(u"mailto:someone@mail.test"), NewWindowAction::External);
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  EXPECT_TRUE(keepEntries().empty());
  EXPECT_EQ(dlg.OnNewWindow(u"https://news.test/"), NewWindowAction::External);
  EXPECT_EQ(dlg.OnNewWindow(u"https://Login.IdP.test:8443/auth?next='x'"),
            NewWindowAction::External);
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  // The host is offered in lower case and without its port: Login.IdP.test:8443 becomes
  // login.idp.test.
  EXPECT_EQ(keepEntries(),
            std::vector<std::string>{"Keep login.idp.test inside this Wisplet #32790"});
  const std::vector<std::string> lines = Lines(Icon().menus.back());
  // The four lines counted back from the end below need at least that many in the menu.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"Keep login.idp.test inside this Wisplet #32790",
                                      "Exit #32776", "-", "[ ] Mute notifications #32791"}));

  // Choosing the entry stores the host and opens the address again. In the statement each sign
  // that is not a letter or digit is written as an escape, so the quotes in next='x' cannot end
  // the literal.
  Icon().events.OnMenuCommand(kCmdKeepInside);
  EXPECT_EQ(Stored(kSite, u"inside_hosts"), u"login.idp.test");
  // The page opens it again (so it is its opener), with the address as a literal it cannot
  // leave.
  EXPECT_EQ(view_.statements.back(),
            u"window.open('https\\u003a\\u002f\\u002fLogin\\u002eIdP\\u002etest\\u003a8443"
            u"\\u002fauth\\u003fnext\\u003d\\u0027x\\u0027')");
  // The stored host already applies to the running window, and without regard to the port: the
  // address went outside with port 8443 before and opens inside without one now.
  EXPECT_EQ(dlg.OnNewWindow(u"https://login.idp.test/auth"), NewWindowAction::InsidePopup);
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  EXPECT_TRUE(keepEntries().empty()) << "offered only until it was taken";

  // A second host goes after the first; a command the menu no longer offers does nothing.
  dlg.OnNewWindow(u"https://news.test/");
  RightClickAndChoose(kCmdKeepInside);
  EXPECT_EQ(Stored(kSite, u"inside_hosts"), u"login.idp.test news.test");
  Icon().events.OnMenuCommand(kCmdKeepInside);
  EXPECT_EQ(Stored(kSite, u"inside_hosts"), u"login.idp.test news.test");
}

TEST_F(TrayIconTest, APageWithoutScriptsLeavesTheLastAnswerInForce) {
  StartMain();
  struct Step {
    std::optional<CVariant> answer;
    bool enabled;
  } steps[] = {
      {std::nullopt, false},           // nothing answered yet
      {CVariant::Bool(true), true},    // the page answers true
      {std::nullopt, true},            // a page without SSB: the earlier true holds
      {CVariant::Bool(false), false},  // the pane is open now
  };
  // One window goes through the steps in order, without a reset, since each expectation builds on
  // the answers before it. The third step gets no answer and keeps the true from the second.
  for (const Step& step : steps) {
    trayAnswer_ = step.answer;
    Icon().events.OnTrayMouse(TrayMouse::RightRelease);
    const TrayMenuEntry& prefs = Icon().menus.back()[0];
    ASSERT_EQ(prefs.command, kCmdPreferences);
    EXPECT_EQ(prefs.enabled, step.enabled);
  }
}

TEST_F(TrayIconTest, ChosenCommandsRunInTheWindow) {
  CMainDlg& dlg = StartMain();
  AddExampleEntries();
  trayAnswer_ = CVariant::Bool(true);
  // Starting minimised gives the page entry a window to bring forward.
  frame_.minimised = true;

  RightClickAndChoose(10000);
  EXPECT_EQ(view_.statements.back(), u"report('A')");
  EXPECT_EQ(frame_.bringToFrontCount, 1) << "a page entry brings the window forward";

  // The Developer entries are offered only when Control is down at the right release, so it has to
  // be set before the click.
  Icon().control = ControlKey::Down;
  RightClickAndChoose(kCmdOpenConsole);
  EXPECT_EQ(view_.statements.back(), u"try{ SSB.console.init('debug') } catch(e){}");

  RightClickAndChoose(kCmdExit);
  EXPECT_TRUE(dlg.destroyed());
}

// The page's entries take the ids 10000 to 10002, which makes 10003 the first one past the end.
// trayAnswer_ stays empty, and that keeps Preferences grey.
TEST_F(TrayIconTest, CommandsTheMenuDidNotOfferDoNothing) {
  struct Case {
    const char* name;
    int command;
    ControlKey control;
  } cases[] = {
      {"greyed page entry", 10002, ControlKey::Up},
      {"separator's place", 10001, ControlKey::Up},
      {"no such entry", 10003, ControlKey::Up},
      {"greyed preferences", kCmdPreferences, ControlKey::Up},
      {"developer entry without Control", kCmdClearPreferences, ControlKey::Up},
  };
  for (const Case& c : cases) {
    ResetWindow();
    StartMain();
    AddExampleEntries();
    Icon().control = c.control;
    Icon().events.OnTrayMouse(TrayMouse::RightRelease);
    // Counted only after the right release, because opening the menu runs a verify statement of
    // its own.
    const size_t before = view_.statements.size();
    Icon().events.OnMenuCommand(c.command);
    EXPECT_EQ(view_.statements.size(), before) << c.name;
    EXPECT_EQ(frame_.bringToFrontCount, 0) << c.name;
  }
}

// An id is just a position, so after the swap 10000 stands for another entry than the one the user
// saw. Neither is run: A is no longer the page's, and C was not what the user chose.
TEST_F(TrayIconTest, AnEntryThePageReplacedWhileTheMenuWasOpenIsNotRun) {
  StartMain();
  AddExampleEntries();
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  // While the menu is open, the page swaps its entries: id 10000 is "C" now.
  Page().clearMenuItems();
  Page().addMenuItem(u"C", u"report('C')", 0);
  const size_t before = view_.statements.size();
  Icon().events.OnMenuCommand(10000);
  EXPECT_EQ(view_.statements.size(), before);
  // Cleared altogether: nothing either.
  Page().clearMenuItems();
  Icon().events.OnMenuCommand(10000);
  EXPECT_EQ(view_.statements.size(), before);
}

TEST_F(TrayIconTest, APanelGetsTheMenuAtOnceAndTheAnswerLater) {
  StartMain();
  AddExampleEntries();
  view_.holdDone = true;
  trayAnswer_ = CVariant::Bool(true);
  // A panel may read the menu without announcing it: one is there from the start.
  ASSERT_EQ(Icon().updates.size(), 1u);
  // This first menu has no mute entry yet, so Exit is its last line.
  EXPECT_EQ(Lines(Icon().updates[0]).back(), "Exit #32776");
  // A panel needs its menu as the return value and cannot wait for the page. It gets one built
  // from the last known answer, and the page's new answer follows as an update.
  const TrayMenu now = Icon().events.OnMenuAboutToShow(ControlKey::Up);
  // Index 4 is Preferences, after A, a separator, B and another separator.
  EXPECT_FALSE(now[4].enabled) << "the page has not answered yet";
  EXPECT_EQ(trayVerifies_, 1);
  view_.FinishPending();
  // The second menu was sent because the answer true changed Preferences from grey to enabled.
  ASSERT_EQ(Icon().updates.size(), 2u);
  EXPECT_TRUE(Icon().updates[1][4].enabled);
  // The same answer again: the panel's menu stays as it is.
  Icon().events.OnMenuAboutToShow(ControlKey::Up);
  view_.FinishPending();
  EXPECT_EQ(Icon().updates.size(), 2u);
  // Its commands are those of the menu it shows.
  Icon().events.OnMenuCommand(kCmdPreferences);
  EXPECT_EQ(view_.statements.back(), u"try{ SSB.prefs.pane.show() } catch(e){}");
}

TEST_F(TrayIconTest, MenuKeyOpensTheMenuAtTheWindowWithOrWithoutATray) {
  for (bool shownInTray : {true, false}) {
    ResetWindow();
    // Has to be set before the start, as the new icon takes it over from the factory.
    trays_.shownInTray = shownInTray;
    CMainDlg& dlg = StartMain();
    dlg.OnMenuKey();
    ASSERT_EQ(Icon().menus.size(), 1u);
    EXPECT_EQ(Icon().places, std::vector<MenuPlace>{MenuPlace::Window});
  }
  ResetWindow();
  // ResetWindow does not replace trays_, so the count runs on from the two windows above and is
  // compared with its value here, not with 0.
  const int created = trays_.created;
  CMainDlg& popup = Start(kSite, WindowKind::Popup);
  popup.OnMenuKey();  // no icon, no menu, no crash
  EXPECT_EQ(trays_.created, created);
}

TEST_F(TrayIconTest, WithoutATrayMinimisingKeepsTheWindowOnTheTaskbar) {
  trays_.shownInTray = false;
  CMainDlg& dlg = StartMain();
  frame_.visible = true;
  dlg.OnCommand(kCmdCancel);  // Escape or the close box
  // With a tray this report would hide the window; see
  // ATrayThatComesOrGoesMovesMinimisedWindowsAlong.
  dlg.OnMinimised();
  EXPECT_TRUE(frame_.minimised);
  EXPECT_TRUE(frame_.visible) << "not hidden: nothing could bring it back";
  // For the page, minimised already means not visible, even though the window stays on the
  // taskbar.
  EXPECT_FALSE(Page().visible());
}

TEST_F(TrayIconTest, ATrayThatComesOrGoesMovesMinimisedWindowsAlong) {
  trays_.shownInTray = false;
  CMainDlg& dlg = StartMain();
  frame_.visible = true;
  dlg.OnCommand(kCmdCancel);
  dlg.OnMinimised();
  ASSERT_TRUE(frame_.visible);

  // A panel starts after the Wisplet and takes the icon: the minimised window hides.
  Icon().shownInTray = true;
  // The fake raises no event when its flag changes, so the test sets the flag and then reports the
  // change itself.
  Icon().events.OnShownChanged(true);
  EXPECT_FALSE(frame_.visible);
  EXPECT_TRUE(frame_.minimised);

  // The panel ends: the window goes back to the taskbar, still minimised.
  Icon().shownInTray = false;
  Icon().events.OnShownChanged(false);
  EXPECT_TRUE(frame_.visible);
  EXPECT_TRUE(frame_.minimised);

  // A window that is not minimised is left alone either way.
  frame_.minimised = false;
  // Emptied so that a show command caused by either event below would be the only entry.
  frame_.shows.clear();
  Icon().events.OnShownChanged(true);
  Icon().events.OnShownChanged(false);
  EXPECT_TRUE(frame_.shows.empty());
}

TEST_F(TrayIconTest, EventsAfterTheWindowIsGoneDoNothing) {
  CMainDlg& dlg = StartMain();
  AddExampleEntries();
  // Keeps the page's answer waiting, so that the window is destroyed while a menu is still to
  // come.
  view_.holdDone = true;
  Icon().events.OnTrayMouse(TrayMouse::RightRelease);
  CFakeTrayIcon& icon = Icon();
  // This ends the window but not the CMainDlg object, so late callbacks still reach it and have to
  // notice that the window is gone.
  frame_.Destroy();
  ASSERT_TRUE(dlg.destroyed());
  // The answer arrives after the end and must not open the menu any more.
  view_.FinishPending();
  EXPECT_TRUE(icon.menus.empty());
  const size_t before = view_.statements.size();
  icon.events.OnTrayMouse(TrayMouse::LeftPress);
  // With a living window and an open menu this id would run A's statement and bring the window
  // forward.
  icon.events.OnMenuCommand(10000);
  EXPECT_EQ(view_.statements.size(), before);
  EXPECT_EQ(frame_.bringToFrontCount, 0);
}

}  // namespace
}  // namespace wisplets
