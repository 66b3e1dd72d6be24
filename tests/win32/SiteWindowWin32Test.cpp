// The Wisplet window on Windows. In this process: the window from the program's template with
// its browser host filling it, dropped files, the keyboard filter and popups ending with their
// main window. As the real wisplets.exe: it opens shown, Escape's command hides it, "Exit" ends
// the process with 32776 and stores the placement, which the next start restores. The windows
// need a display (CMakeLists.txt runs these tests on one). Wine here loads no page.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which they build on.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ProgramRunnerWin32.h"
#include "Win32TestSupport.h"
#include "WindowTestSupport.h"
#include "fakes/FakeServices.h"
#include "model/Md5.h"
#include "platform/Services.h"
#include "win32/res/ResourceIds.h"
#include "win32/store/Win32Registry.h"
#include "win32/ui/ControlHost.h"
#include "win32/ui/UserInterfaceWin32.h"
#include "win32/window/SiteWindowSetWin32.h"
#include "win32/window/SiteWindowWin32.h"
#include "window/Commands.h"

namespace wisplets {
namespace {

using testing::ProgramResources;
using testing::PumpFor;
using testing::PumpUntil;
using testing::Where;
using testing::WindowRectOf;

using testing::CLoopbackHttpServer;
using testing::ProgramRun;
using testing::RunProgram;
using testing::SimpleReply;
using win32::CSiteWindowSetWin32;
using win32::CSiteWindowWin32;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Whether control 1000 of `window` is the browser host and covers the whole client area.
bool BrowserFillsClient(HWND window) {
  const HWND browser = GetDlgItem(window, IDC_BROWSER);
  wchar_t className[64] = {};
  if (!browser || !GetClassNameW(browser, className, 64) ||
      std::wstring(className) != WISPLETS_BROWSER_HOST_CLASS) {
    return false;
  }
  RECT client = {};
  GetClientRect(window, &client);
  RECT control = WindowRectOf(browser);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&control), 2);
  return SameRect(client, control) && client.right > 0 && client.bottom > 0;
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

// Where and how big the site window's template makes the window, before any placement: a
// dialog from template 129 with no logic behind it.
RECT TemplateRect() {
  win32::RegisterControlHostClass(ProgramResources());
  const HWND plain = CreateDialogParamW(ProgramResources(), MAKEINTRESOURCEW(IDD_SITE_WINDOW),
                                        nullptr, &PlainDialogProc, 0);
  RECT rect = {};
  if (plain) {
    rect = WindowRectOf(plain);
    DestroyWindow(plain);
  }
  return rect;
}

RECT WorkArea() {
  RECT area = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// --- In this process ---

// A dropped-files block as the shell hands it to a window: DROPFILES, then the wide paths,
// each ending in a NUL, and the list's closing NUL (two NULs for an empty list).
HDROP MakeDrop(POINT point, const std::vector<std::wstring>& paths) {
  size_t units = paths.empty() ? 2 : 1;
  for (const std::wstring& path : paths) units += path.size() + 1;
  const HGLOBAL memory =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = point;
  drop->fNC = FALSE;
  drop->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
  for (const std::wstring& path : paths) {
    path.copy(text, path.size());
    text += path.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

class SiteWindowWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramResources(), nullptr);
    services_.registry = &registry_;
    scoped_ = std::make_unique<CScopedServices>(services_);
    ui_ = std::make_unique<win32::CUserInterfaceWin32>(ProgramResources());
    windows_ = std::make_unique<CSiteWindowSetWin32>(ProgramResources(), ui_->loop(), *ui_);
    environment_.address = u"http://127.0.0.1:9/in-process-window";
  }
  void TearDown() override {
    windows_.reset();
    ui_.reset();
    scoped_.reset();
  }

  CSiteWindowWin32* OpenMain() {
    CSiteWindowWin32* main = windows_->Create(WindowKind::Main, environment_);
    if (main) main->Show(ShowCommand::Show);
    return main;
  }

  CWin32Registry registry_;
  Services services_;
  std::unique_ptr<CScopedServices> scoped_;
  std::unique_ptr<win32::CUserInterfaceWin32> ui_;
  std::unique_ptr<CSiteWindowSetWin32> windows_;
  WindowEnvironment environment_;
};

// The program's loop, except that the first task asked of it is dropped, as a full queue
// would drop it.
class CDroppingFirstTask : public IUserInterface {
 public:
  explicit CDroppingFirstTask(IUserInterface& real) : real_(real) {}
  void Report(const std::u16string& text) override { real_.Report(text); }
  void ReportError(const std::u16string& text) override { real_.ReportError(text); }
  int RunManager() override { return real_.RunManager(); }
  bool OpenWisplet(const WispletStart& start, IReporter& reporter) override {
    return real_.OpenWisplet(start, reporter);
  }
  bool BringWispletToFront(const std::u16string& keyName,
                           const std::u16string& startupId) override {
    return real_.BringWispletToFront(keyName, startupId);
  }
  void ExitWisplets() override { real_.ExitWisplets(); }
  int RunMessageLoop() override { return real_.RunMessageLoop(); }
  void QuitLoop(int code) override { real_.QuitLoop(code); }
  void RunLater(uint32_t delayMs, std::function<void()> task) override {
    if (dropped_) real_.RunLater(delayMs, std::move(task));
    dropped_ = true;
  }

 private:
  IUserInterface& real_;
  bool dropped_ = false;
};

TEST_F(SiteWindowWin32Test, AFreeTheLoopDroppedDoesNotStopLaterOnes) {
  CDroppingFirstTask dropping(*ui_);
  CSiteWindowSetWin32 windows(ProgramResources(), ui_->loop(), dropping);
  CSiteWindowWin32* first = windows.Create(WindowKind::Main, environment_);
  ASSERT_NE(first, nullptr);
  first->Destroy();
  PumpFor(100);
  EXPECT_EQ(windows.HeldWindowCount(), 1u);  // its free was dropped
  CSiteWindowWin32* second = windows.Create(WindowKind::Main, environment_);
  ASSERT_NE(second, nullptr);
  second->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return windows.HeldWindowCount() == 0; }))
      << windows.HeldWindowCount();
}

TEST_F(SiteWindowWin32Test, TheWindowComesFromItsTemplateWithTheBrowserFillingIt) {
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  const HWND window = main->hwnd();
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_EQ(std::wstring(title), L"Wisplets");
  EXPECT_TRUE(BrowserFillsClient(window));
  EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
  // The browser keeps filling the window as it is sized.
  const RECT before = WindowRectOf(window);
  SetWindowPos(window, nullptr, before.left, before.top, 731, 517, SWP_NOZORDER);
  EXPECT_TRUE(BrowserFillsClient(window)) << Where(WindowRectOf(window));
  // The window takes dropped files.
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(SiteWindowWin32Test, OnlyDropsInsideTheClientAreaTakeTheirFiles) {
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  RECT client = {};
  GetClientRect(main->hwnd(), &client);
  const std::wstring longPath =
      L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L".txt";
  struct Case {
    const char* name;
    POINT point;
    std::vector<std::wstring> paths;
    std::vector<std::wstring> taken;
  };
  const std::vector<Case> cases = {
      {"two files inside",
       {10, 10},
       {L"C:\\a.txt", L"D:\\dir\\b.pdf"},
       {L"C:\\a.txt", L"D:\\dir\\b.pdf"}},
      {"a path longer than MAX_PATH, whole",
       {client.right / 2, client.bottom / 2},
       {longPath},
       {longPath}},
      {"right of the client area", {client.right + 5, 10}, {L"C:\\a.txt"}, {}},
      {"above the client area", {10, -3}, {L"C:\\a.txt"}, {}},
      {"nothing dropped", {10, 10}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every drop replaces the files of the one before.
    SendMessageW(main->hwnd(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({5, 5}, {L"C:\\earlier.txt"})), 0);
    ASSERT_EQ(main->dlg().droppedFiles().size(), 1u);
    SendMessageW(main->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.point, c.paths)),
                 0);
    std::vector<std::wstring> taken;
    for (const std::u16string& path : main->dlg().droppedFiles()) {
      taken.push_back(testing::Wide(path));
    }
    EXPECT_EQ(taken, c.taken);
  }
}

TEST_F(SiteWindowWin32Test, EscapeThroughTheLoopsFilterMinimisesTheMainWindow) {
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  SetForegroundWindow(main->hwnd());
  SetFocus(main->hwnd());
  // A key for a window that is not the site window's stays with the loop.
  const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr);
  MSG elsewhere = {other, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
  EXPECT_FALSE(ui_->loop().PreTranslate(elsewhere));
  DestroyWindow(other);
  EXPECT_FALSE(IsIconic(main->hwnd()));

  MSG escape = {main->hwnd(), WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
  EXPECT_TRUE(ui_->loop().PreTranslate(escape));
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(main->hwnd()) != FALSE; }));
  // Its tray icon is there, so it hides.
  EXPECT_FALSE(IsWindowVisible(main->hwnd()));
  // The tray brings it back as it was.
  main->dlg().BringToFront();
  EXPECT_TRUE(IsWindowVisible(main->hwnd()));
  EXPECT_FALSE(IsIconic(main->hwnd()));
}

TEST_F(SiteWindowWin32Test, APopupIsCentredAndEndsWithItsMainWindow) {
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  CSiteWindowWin32* popup = windows_->Create(WindowKind::Popup, main->dlg().environment());
  ASSERT_NE(popup, nullptr);
  popup->Show(ShowCommand::Show);
  const HWND popupWindow = popup->hwnd();
  const HWND mainWindow = main->hwnd();
  EXPECT_TRUE(BrowserFillsClient(popupWindow));
  const RECT rect = WindowRectOf(popupWindow);
  const RECT area = WorkArea();
  EXPECT_LE(std::abs((rect.left - area.left) - (area.right - rect.right)), 1) << Where(rect);
  EXPECT_LE(std::abs((rect.top - area.top) - (area.bottom - rect.bottom)), 1) << Where(rect);
  // Escape's command asks the page whether it may close; with no page to agree, it stays.
  SendMessageW(popupWindow, WM_COMMAND, kCmdCancel, 0);
  EXPECT_TRUE(IsWindow(popupWindow));
  EXPECT_FALSE(IsIconic(popupWindow));
  EXPECT_EQ(windows_->OpenWindowCount(), 2u);

  // window.close() in a popup's page closes it; in the main window's page it does nothing.
  CSiteWindowWin32* closing = windows_->Create(WindowKind::Popup, main->dlg().environment());
  ASSERT_NE(closing, nullptr);
  const HWND closingWindow = closing->hwnd();
  // Not from inside the control's event (it goes on using itself after the event), but as
  // soon as the control has returned to the loop; asked twice, it closes once.
  closing->OnWindowClosing();
  closing->OnWindowClosing();
  EXPECT_TRUE(IsWindow(closingWindow));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(closingWindow); }));
  main->OnWindowClosing();
  PumpFor(200);
  EXPECT_TRUE(IsWindow(mainWindow));

  // "Exit" of the main window (no loop to end here) closes its popup too.
  SendMessageW(mainWindow, WM_COMMAND, kCmdExit, 0);
  EXPECT_FALSE(IsWindow(mainWindow));
  EXPECT_FALSE(IsWindow(popupWindow));
  EXPECT_EQ(windows_->OpenWindowCount(), 0u);
  EXPECT_EQ(windows_->FindMain(main->dlg().info().keyName), nullptr);
  // The set frees them once the loop has them back.
  PumpUntil([] { return false; }, 200);
}

BOOL CALLBACK CollectSiteWindow(HWND window, LPARAM list) {
  if (GetDlgItem(window, IDC_BROWSER))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The site windows of this thread other than `except`.
std::vector<HWND> OtherSiteWindows(HWND except) {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), &CollectSiteWindow, reinterpret_cast<LPARAM>(&windows));
  windows.erase(std::remove(windows.begin(), windows.end(), except), windows.end());
  return windows;
}

TEST_F(SiteWindowWin32Test, NewWindowsOfTheSiteArePopupsAndOthersGoToTheDefaultBrowser) {
  testing::CFakeShell shell;
  environment_.shell = &shell;
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  main->OnNavigateComplete(u"http://127.0.0.1:9/in-process-window");

  bool cancel = true;
  IDispatch* made = main->OnNewWindow({u"http://127.0.0.1:9/other-page", u""}, cancel);
  EXPECT_NE(made, nullptr);
  EXPECT_FALSE(cancel);
  const std::vector<HWND> popups = OtherSiteWindows(main->hwnd());
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(IsWindowVisible(popups[0]));
  EXPECT_TRUE(shell.opened.empty());

  cancel = false;
  made = main->OnNewWindow({u"http://elsewhere.example/page", u""}, cancel);
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(shell.opened, std::vector<std::u16string>{u"http://elsewhere.example/page"});
  EXPECT_EQ(OtherSiteWindows(main->hwnd()).size(), 1u);
}

TEST_F(SiteWindowWin32Test, PagesSizeTheWindowWhichStaysCentred) {
  CSiteWindowWin32* main = OpenMain();
  ASSERT_NE(main, nullptr);
  main->OnWindowSetWidth(600);
  main->OnWindowSetHeight(400);
  const RECT rect = WindowRectOf(main->hwnd());
  EXPECT_EQ(rect.right - rect.left, 600) << Where(rect);
  EXPECT_EQ(rect.bottom - rect.top, 400) << Where(rect);
  const RECT area = WorkArea();
  EXPECT_LE(std::abs((rect.left - area.left) - (area.right - rect.right)), 1) << Where(rect);
  EXPECT_LE(std::abs((rect.top - area.top) - (area.bottom - rect.bottom)), 1) << Where(rect);
  EXPECT_TRUE(BrowserFillsClient(main->hwnd()));
}

// --- The real program ---

// The placement the program stored for the Wisplet of `address`; empty when none.
std::wstring StoredPlacement(const std::u16string& address) {
  const std::wstring key =
      L"Software\\Veltrix\\Wisplets\\Wisplets\\" + testing::Wide(KeyNameOf(address));
  wchar_t buffer[256] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"dim", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return L"";
  }
  return buffer;
}

void StorePlacement(const std::u16string& address, const std::wstring& text) {
  const std::wstring key =
      L"Software\\Veltrix\\Wisplets\\Wisplets\\" + testing::Wide(KeyNameOf(address));
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"dim", REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void ForgetWisplet(const std::u16string& address) {
  const std::wstring key =
      L"Software\\Veltrix\\Wisplets\\Wisplets\\" + testing::Wide(KeyNameOf(address));
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

std::wstring PlacementText(wchar_t state, const RECT& rect) {
  return std::wstring(1, state) + L"," + std::to_wstring(rect.left) + L"," +
         std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
         std::to_wstring(rect.bottom);
}

struct FoundWindow {
  HWND window = nullptr;
};

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return TRUE;
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770" || !GetDlgItem(window, IDC_BROWSER)) return TRUE;
  reinterpret_cast<FoundWindow*>(found)->window = window;
  return FALSE;
}

// wisplets.exe with a Wisplet's address, on a thread of the test that waits for its end.
class CRunningWisplet {
 public:
  CRunningWisplet(const std::u16string& address, const std::u16string& serviceHost)
      : thread_([this, address, serviceHost] {
          run_ = RunProgram(testing::Wide(address),
                            {{L"WISPLETS_SERVICE_HOST", testing::Wide(serviceHost)}}, 60000);
          ended_ = true;
        }) {}
  ~CRunningWisplet() {
    if (thread_.joinable()) thread_.join();
  }
  CRunningWisplet(const CRunningWisplet&) = delete;
  CRunningWisplet& operator=(const CRunningWisplet&) = delete;

  // Its site window once `ready` holds for it (by default: once it is visible); null when
  // none came.
  HWND WaitForWindow(const std::function<bool(HWND)>& ready = [](HWND window) {
    return IsWindowVisible(window) != FALSE;
  }) {
    HWND window = nullptr;
    PumpUntil([&] {
      FoundWindow found;
      EnumWindows(&FindProgramWindow, reinterpret_cast<LPARAM>(&found));
      window = found.window && ready(found.window) ? found.window : nullptr;
      return window != nullptr || ended_.load();
    });
    return window;
  }
  ProgramRun Wait() {
    thread_.join();
    return run_;
  }

 private:
  ProgramRun run_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class SiteWindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info->name();
    address_ = u"http://" + server_.HostAndPort() + u"/" + std::u16string(name.begin(), name.end());
    ForgetWisplet(address_);
  }
  void TearDown() override { ForgetWisplet(address_); }

  std::unique_ptr<CRunningWisplet> Start() {
    return std::make_unique<CRunningWisplet>(address_, server_.HostAndPort());
  }

  // Ends the program with its "Exit" command; its exit code.
  static DWORD Exit(CRunningWisplet& program, HWND window) {
    PostMessageW(window, WM_COMMAND, kCmdExit, 0);
    const ProgramRun run = program.Wait();
    EXPECT_TRUE(run.ended);
    return run.exitCode;
  }

  // Every request, the page's and the service host's, gets a 404.
  CLoopbackHttpServer server_{
      [](const testing::CapturedRequest&) { return SimpleReply("404 Not Found", "none"); }};
  std::u16string address_;
};

TEST_F(SiteWindowProgramTest, EscapeHidesTheWindowAndExitStoresWhereItWas) {
  auto program = Start();
  const HWND window = program->WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(BrowserFillsClient(window));
  // Without a stored placement the window is centred in the work area, at the template's size.
  const RECT rect = WindowRectOf(window);
  const RECT area = WorkArea();
  const RECT shape = TemplateRect();
  EXPECT_EQ(rect.right - rect.left, shape.right - shape.left) << Where(rect);
  EXPECT_EQ(rect.bottom - rect.top, shape.bottom - shape.top) << Where(rect);
  EXPECT_LE(std::abs((rect.left - area.left) - (area.right - rect.right)), 1) << Where(rect);
  EXPECT_LE(std::abs((rect.top - area.top) - (area.bottom - rect.bottom)), 1) << Where(rect);

  // Moved and sized by the user, then minimised with the close box's command.
  SetWindowPos(window, nullptr, 40, 30, 640, 420, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] { return BrowserFillsClient(window); }));
  const RECT moved = WindowRectOf(window);
  PostMessageW(window, WM_COMMAND, kCmdCancel, 0);
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(window) && !IsWindowVisible(window); }));

  EXPECT_EQ(Exit(*program, window), static_cast<DWORD>(kExitCode));
  EXPECT_EQ(StoredPlacement(address_), PlacementText(L'm', moved));
}

TEST_F(SiteWindowProgramTest, AMaximisedExitIsRestoredMaximisedOverTheRectangleFromBefore) {
  RECT before = {};
  {
    auto program = Start();
    const HWND window = program->WaitForWindow();
    ASSERT_NE(window, nullptr);
    before = WindowRectOf(window);
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(PumpUntil([&] { return IsZoomed(window) != FALSE; }));
    EXPECT_TRUE(PumpUntil([&] { return BrowserFillsClient(window); }));
    EXPECT_EQ(Exit(*program, window), static_cast<DWORD>(kExitCode));
  }
  EXPECT_EQ(StoredPlacement(address_), PlacementText(L'x', before));

  auto program = Start();
  const HWND window = program->WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsZoomed(window));
  SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(window); }));
  EXPECT_TRUE(SameRect(WindowRectOf(window), before)) << Where(WindowRectOf(window));
  EXPECT_EQ(Exit(*program, window), static_cast<DWORD>(kExitCode));
  EXPECT_EQ(StoredPlacement(address_), PlacementText(L'-', before));
}

TEST_F(SiteWindowProgramTest, AStoredMinimisedStateStartsInTheTray) {
  const RECT stored = {120, 90, 720, 510};
  StorePlacement(address_, PlacementText(L'm', stored));
  auto program = Start();
  const HWND window = program->WaitForWindow([](HWND found) { return IsIconic(found) != FALSE; });
  ASSERT_NE(window, nullptr);
  // Minimised windows are reachable through their tray icon only, also after the start's show.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(window); }));
  EXPECT_EQ(Exit(*program, window), static_cast<DWORD>(kExitCode));
  EXPECT_EQ(StoredPlacement(address_), PlacementText(L'm', stored));
}

TEST_F(SiteWindowProgramTest, AStoredRectangleOnNoMonitorLeavesTheTemplatesPlace) {
  const RECT shape = TemplateRect();
  struct Case {
    const wchar_t* stored;
    bool applied;
    RECT rect;  // where an applied placement puts the window
  };
  const std::vector<Case> cases = {
      {L"-,5000,5000,5600,5400", false, {}},
      {L"-,-900,-700,-300,-300", false, {}},
      {L"-,200,200,200,500", false, {}},  // no width: no part of it on a monitor
      {L"-,900,600,1400,1000", true, {900, 600, 1400, 1000}},  // partly on the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored, c.stored + wcslen(c.stored)));
    StorePlacement(address_, c.stored);
    auto program = Start();
    const HWND window = program->WaitForWindow();
    ASSERT_NE(window, nullptr);
    const RECT rect = WindowRectOf(window);
    if (c.applied) {
      EXPECT_TRUE(SameRect(rect, c.rect)) << Where(rect);
    } else {
      EXPECT_TRUE(SameRect(rect, shape)) << Where(rect) << " template " << Where(shape);
    }
    EXPECT_EQ(Exit(*program, window), static_cast<DWORD>(kExitCode));
    EXPECT_EQ(StoredPlacement(address_), PlacementText(L'-', rect));
  }
}

}  // namespace
}  // namespace wisplets
