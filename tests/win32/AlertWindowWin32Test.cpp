// The notification popup's window on Windows: the dialog from the program's template, its
// placement, colour key and focus rules, its timers driving the real popup logic, its end, and
// the host's limit on open popups. The windows need a display (CMakeLists.txt runs these tests
// on one). Wine here loads no page, so the blank page's completion is reported by the test.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "WindowTestSupport.h"
#include "fakes/RecordingGate.h"
#include "notify/AlertDlg.h"
#include "win32/notify/AlertHostWin32.h"
#include "win32/notify/AlertWindowWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/ControlHost.h"

namespace wisplets {
namespace {

using testing::ProgramResources;
using testing::PumpFor;
using testing::PumpUntil;
using testing::Where;
using testing::WindowRectOf;

using win32::CAlertHostWin32;
using win32::CAlertWindowWin32;

BOOL CALLBACK CollectPopup(HWND window, LPARAM list) {
  wchar_t className[64] = {};
  const HWND browser = GetDlgItem(window, IDC_BROWSER);
  if (browser && GetClassNameW(browser, className, 64) &&
      std::wstring(className) == WISPLETS_BROWSER_HOST_CLASS) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

// The popup windows of this thread: dialogs whose control IDC_BROWSER is the browser host.
std::vector<HWND> PopupWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), &CollectPopup, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A popup window with the real popup logic behind it; every event the window reports is
// recorded on its way to the logic.
class CLoggedPopup : public win32::IAlertWindowEvents {
 public:
  explicit CLoggedPopup(const AlertRequest& request)
      : window(*this), dlg(window, window, request, nullptr) {}

  void OnDocumentComplete(const std::u16string& url) override {
    Record("document");
    dlg.OnDocumentComplete(url);
  }
  void OnTimer(AlertTimer timer) override {
    Record(timer == AlertTimer::Slide ? "slide" : "hold");
    dlg.OnTimer(timer);
  }
  void OnCloseRequested() override {
    Record("close");
    dlg.OnCloseRequested();
  }
  void OnScriptError(const ScriptError& error) override {
    Record("script error");
    dlg.OnScriptError(error);
  }
  void OnDestroyed() override {
    Record("destroyed");
    dlg.OnDestroyed();
  }

  int Count(const std::string& event) const {
    int count = 0;
    for (const std::string& seen : events) count += seen == event ? 1 : 0;
    return count;
  }
  // What was reported after the window said it was gone.
  std::vector<std::string> EventsAfterDestroyed() const {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] == "destroyed") return {events.begin() + i + 1, events.end()};
    }
    return {};
  }

  std::vector<std::string> events;
  CAlertWindowWin32 window;
  CAlertDlg dlg;

 private:
  void Record(const std::string& event) { events.push_back(event); }
};

AlertRequest Request(int32_t width, int32_t height, uint32_t delayMs = 3000) {
  AlertRequest request;
  request.content = u"<p>hello</p>";
  request.width = width;
  request.height = height;
  request.delayMs = delayMs;
  return request;
}

class AlertWindowWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_NE(ProgramResources(), nullptr);
    ASSERT_TRUE(win32::RegisterControlHostClass(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    // Whatever a failed test left behind goes before the next one looks for popups.
    for (const HWND window : PopupWindows()) DestroyWindow(window);
    OleUninitialize();
  }
};

TEST_F(AlertWindowWin32Test, TheDialogIsAHiddenFramelessTopmostToolWindowWithoutParent) {
  CLoggedPopup popup(Request(180, 180));
  ASSERT_TRUE(popup.window.Open(ProgramResources(), nullptr));
  const HWND window = popup.window.hwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(popup.window.Open(ProgramResources(), nullptr));  // one window per object

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME), 0);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                       WS_EX_LEFTSCROLLBAR | WS_EX_LAYERED),
            0);
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  EXPECT_NE(GetDlgItem(window, IDC_BROWSER), nullptr);
  EXPECT_TRUE(popup.events.empty());
}

TEST_F(AlertWindowWin32Test, ItIsSizedOffScreenThenShowsThePartsItIsGiven) {
  CLoggedPopup popup(Request(180, 180));
  ASSERT_TRUE(popup.window.Open(ProgramResources(), nullptr));
  const HWND window = popup.window.hwnd();
  const HWND browser = GetDlgItem(window, IDC_BROWSER);

  popup.window.SetFullSize(180, 180);
  EXPECT_EQ(Where(WindowRectOf(window)), Where(RECT{10000, 10000, 10180, 10180}));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(Where(WindowRectOf(browser)), Where(WindowRectOf(window)));  // the browser fills it

  struct Case {
    Rect part;
    RECT expected;
  };
  const Case cases[] = {
      {{1100, 957, 1280, 994}, {1100, 957, 1280, 994}},  // 37 pixels out
      {{1100, 814, 1280, 994}, {1100, 814, 1280, 994}},  // fully shown
      {{10, 20, 90, 60}, {10, 20, 90, 60}},
      {{1100, 994, 1280, 994}, {1100, 994, 1280, 994}},  // nothing out
      {{5, 5, 3, 2}, {5, 5, 5, 5}},                      // inverted: empty, not negative
  };
  for (const Case& c : cases) {
    popup.window.ShowPart(c.part);
    EXPECT_EQ(Where(WindowRectOf(window)), Where(c.expected));
    const Rect reported = popup.window.WindowRect();
    EXPECT_EQ(Where(RECT{reported.left, reported.top, reported.right, reported.bottom}),
              Where(c.expected));
    // The browser fills what is shown (a window with nothing shown clips it away anyway).
    if (c.expected.bottom > c.expected.top && c.expected.right > c.expected.left) {
      EXPECT_EQ(Where(WindowRectOf(browser)), Where(c.expected));
    }
  }
  // Moving is not showing: that is the first frame's job.
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(AlertWindowWin32Test, TheColourKeyMakesTheWindowLayeredWithThatKey) {
  for (const uint32_t key : {0xFFFFFFu, 0x0000FFu, 0x03022Cu, 0u}) {
    CLoggedPopup popup(Request(100, 100));
    ASSERT_TRUE(popup.window.Open(ProgramResources(), nullptr));
    const HWND window = popup.window.hwnd();
    popup.window.SetColorKey(key);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    COLORREF readKey = 0x12345678;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, &readKey, &alpha, &flags)) << key;
    EXPECT_EQ(readKey, key);
    EXPECT_TRUE(flags & LWA_COLORKEY);
    EXPECT_FALSE(flags & LWA_ALPHA);
    // The popup's other styles stay.
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  }
}

// Where a top-level window lies from the top (0), or -1 when it is not there.
int ZOrderPlace(HWND target) {
  int place = 0;
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (window == target) return place;
    ++place;
  }
  return -1;
}

// A window of the test that has the keyboard focus: an edit box of its own, as a user types in.
class CFocusedWindow {
 public:
  CFocusedWindow() {
    window_ = CreateWindowExW(0, L"EDIT", L"typing here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                              300, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    SetFocus(window_);
  }
  ~CFocusedWindow() { DestroyWindow(window_); }
  HWND hwnd() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST_F(AlertWindowWin32Test, ShowingAbovePutsItOnTopWithoutTakingTheFocus) {
  CFocusedWindow typing;
  ASSERT_EQ(GetFocus(), typing.hwnd());

  CLoggedPopup earlier(Request(180, 180));
  CLoggedPopup later(Request(180, 180));
  for (CLoggedPopup* popup : {&earlier, &later}) {
    ASSERT_TRUE(popup->window.Open(ProgramResources(), nullptr));
    EXPECT_EQ(GetFocus(), typing.hwnd()) << "making the popup took the focus";
    popup->window.SetFullSize(180, 180);
    popup->window.ShowPart(Rect{600, 500, 780, 680});
    popup->window.ShowAboveWithoutFocus();
    EXPECT_TRUE(IsWindowVisible(popup->window.hwnd()));
    EXPECT_TRUE(GetWindowLongPtrW(popup->window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetFocus(), typing.hwnd());
    EXPECT_EQ(GetActiveWindow(), typing.hwnd());
  }
  PumpFor(100);
  EXPECT_EQ(GetFocus(), typing.hwnd());

  // Of the two at the same corner the later one lies on top, and both above the window the
  // user works in.
  const int laterPlace = ZOrderPlace(later.window.hwnd());
  const int earlierPlace = ZOrderPlace(earlier.window.hwnd());
  ASSERT_GE(laterPlace, 0);
  EXPECT_LT(laterPlace, earlierPlace);
  EXPECT_LT(earlierPlace, ZOrderPlace(typing.hwnd()));
}

TEST_F(AlertWindowWin32Test, ItsTimersSlideItInHoldItUnderThePointerAndSlideItAway) {
  RECT area = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  ASSERT_TRUE(SetCursorPos(area.left + 5, area.top + 5));
  CLoggedPopup popup(Request(180, 120, 3000));
  ASSERT_TRUE(popup.window.Open(ProgramResources(), nullptr));
  const HWND window = popup.window.hwnd();
  popup.dlg.Initialize();
  EXPECT_EQ(popup.dlg.state(), AlertState::Loading);
  // As the browser reports the blank page: the content goes in and the slide begins.
  popup.OnDocumentComplete(u"about:blank");
  EXPECT_EQ(popup.dlg.state(), AlertState::SlidingIn);

  ASSERT_TRUE(PumpUntil([&] { return popup.dlg.state() == AlertState::Holding; }));
  EXPECT_GT(popup.Count("slide"), 1);
  EXPECT_EQ(popup.Count("hold"), 0);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Where(WindowRectOf(window)),
            Where(RECT{area.right - 180, area.bottom - 120, area.right, area.bottom}));

  // With the pointer on it when its time is up, it stays, looked at again later.
  ASSERT_TRUE(SetCursorPos(area.right - 90, area.bottom - 60));
  ASSERT_TRUE(PumpUntil([&] { return popup.Count("hold") >= 2; }));
  EXPECT_EQ(popup.dlg.state(), AlertState::Holding);

  // Once the pointer has left it slides away and is spent; its window goes.
  ASSERT_TRUE(SetCursorPos(area.left + 5, area.top + 5));
  ASSERT_TRUE(PumpUntil([&] { return popup.dlg.finished(); }));
  EXPECT_EQ(popup.dlg.state(), AlertState::Spent);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(popup.window.open());
  EXPECT_EQ(popup.Count("destroyed"), 1);
  PumpFor(200);
  EXPECT_TRUE(popup.EventsAfterDestroyed().empty());
}

TEST_F(AlertWindowWin32Test, ItEndsAtOnceHoweverItIsClosedAndNothingFollows) {
  struct Case {
    const char* name;
    std::function<void(CLoggedPopup&)> end;
    bool closeRequested;
  };
  const Case cases[] = {
      {"WM_CLOSE", [](CLoggedPopup& p) { SendMessageW(p.window.hwnd(), WM_CLOSE, 0, 0); }, true},
      {"IDCANCEL", [](CLoggedPopup& p) { SendMessageW(p.window.hwnd(), WM_COMMAND, IDCANCEL, 0); },
       true},
      {"Destroy", [](CLoggedPopup& p) { p.window.Destroy(); }, false},
      {"DestroyWindow", [](CLoggedPopup& p) { DestroyWindow(p.window.hwnd()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLoggedPopup popup(Request(180, 120, 3000));
    ASSERT_TRUE(popup.window.Open(ProgramResources(), nullptr));
    const HWND window = popup.window.hwnd();
    popup.dlg.Initialize();
    popup.OnDocumentComplete(u"about:blank");
    ASSERT_TRUE(PumpUntil([&] { return popup.Count("slide") >= 1; }));

    c.end(popup);
    // A dialog's WM_CLOSE comes back as a posted cancel command.
    PumpUntil([&] { return !IsWindow(window); }, 5000);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(popup.window.open());
    EXPECT_EQ(popup.dlg.state(), AlertState::Destroyed);
    EXPECT_EQ(popup.Count("close"), c.closeRequested ? 1 : 0);
    EXPECT_EQ(popup.Count("destroyed"), 1);
    // Requests after the end change nothing and start no timer.
    popup.window.StartTimer(AlertTimer::Slide, 20);
    popup.window.ShowPart(Rect{0, 0, 10, 10});
    popup.window.ShowAboveWithoutFocus();
    popup.window.Destroy();
    PumpFor(150);
    EXPECT_TRUE(popup.EventsAfterDestroyed().empty());
  }
}

// A site window as its popups reach it; `gone` once the window has closed.
class CFakeOwner : public IAlertOwner {
 public:
  IBrowserGate2* gate() const override { return gone ? nullptr : &page; }
  mutable testing::CRecordingGate page;
  bool gone = false;
};

// The widths of the popups on the screen, which tell the test's requests apart.
std::vector<LONG> OpenWidths() {
  std::vector<LONG> widths;
  for (const HWND window : PopupWindows()) {
    const RECT rect = WindowRectOf(window);
    widths.push_back(rect.right - rect.left);
  }
  std::sort(widths.begin(), widths.end());
  return widths;
}

HWND PopupOfWidth(LONG width) {
  for (const HWND window : PopupWindows()) {
    const RECT rect = WindowRectOf(window);
    if (rect.right - rect.left == width) return window;
  }
  return nullptr;
}

TEST_F(AlertWindowWin32Test, TheHostKeepsEightOpenAndOpensTheWaitingOnesInOrderAsOthersGo) {
  const auto site = std::make_shared<CFakeOwner>();
  const auto closedSite = std::make_shared<CFakeOwner>();
  {
    CAlertHostWin32 host(ProgramResources());
    for (int32_t i = 0; i < 8; ++i) host.OpenAlert(Request(100 + i, 50), site);
    host.OpenAlert(Request(200, 50), site);
    host.OpenAlert(Request(201, 50), closedSite);
    host.OpenAlert(Request(202, 50), site);
    EXPECT_EQ(host.openCount(), 8u);
    EXPECT_EQ(host.waitingCount(), 3u);
    EXPECT_EQ(OpenWidths(), (std::vector<LONG>{100, 101, 102, 103, 104, 105, 106, 107}));

    // One goes: the first waiting request opens in its place, after the closed popup's own
    // messages are over.
    SendMessageW(PopupOfWidth(100), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(host.openCount(), 7u);
    ASSERT_TRUE(PumpUntil([&] { return host.openCount() == 8; }));
    EXPECT_EQ(host.waitingCount(), 2u);
    EXPECT_EQ(OpenWidths(), (std::vector<LONG>{101, 102, 103, 104, 105, 106, 107, 200}));

    // A site window that has closed meanwhile shows none of its waiting notifications.
    closedSite->gone = true;
    SendMessageW(PopupOfWidth(101), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(host.openCount(), 7u);
    ASSERT_TRUE(PumpUntil([&] { return host.openCount() == 8; }));
    EXPECT_EQ(host.waitingCount(), 0u);
    EXPECT_EQ(OpenWidths(), (std::vector<LONG>{102, 103, 104, 105, 106, 107, 200, 202}));

    // The queue is bounded: what comes beyond it is dropped.
    for (size_t i = 0; i < CAlertHostWin32::kMaxWaitingAlerts + 5; ++i) {
      host.OpenAlert(Request(300, 50), site);
    }
    EXPECT_EQ(host.waitingCount(), CAlertHostWin32::kMaxWaitingAlerts);
    EXPECT_EQ(host.openCount(), 8u);
  }
  // The host takes its popups with it.
  EXPECT_TRUE(PopupWindows().empty());
  PumpFor(100);
}

TEST_F(AlertWindowWin32Test, PopupsWithoutABrowserGoAndLeaveTheirPlaces) {
  // The test program's own popup template has no browser control (GateObjectTest.rc).
  const auto site = std::make_shared<CFakeOwner>();
  CAlertHostWin32 host(GetModuleHandleW(nullptr));
  for (int32_t i = 0; i < 9; ++i) host.OpenAlert(Request(100 + i, 50), site);
  EXPECT_TRUE(PumpUntil([&] { return host.openCount() == 0 && host.waitingCount() == 0; }))
      << host.openCount() << " open, " << host.waitingCount() << " waiting";
}

}  // namespace
}  // namespace wisplets
