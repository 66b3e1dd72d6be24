// The notification-area icon of a site window: adding, changing and removing it through the
// real shell, the window menu made from the menu model, the icon's mouse messages, commands
// coming back from other threads, and the real popup menu on its own thread. Wine makes
// top-level windows and tray icons only on a display: CMakeLists.txt runs
// TrayIconOnDisplayTest.* on one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "model/Variant.h"
#include "platform/TrayIcon.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/tray/TrayIconWin32.h"
#include "win32/tray/TrayMenuWin32.h"
#include "window/Commands.h"
#include "window/PageInterface.h"
#include "window/TrayIcon.h"

namespace wisplets {
namespace {

using testing::PumpUntil;
using testing::PumpWaiting;

using win32::CTrayIconWin32;

// What the icon reported to its owner, with the thread each report came on.
class CRecordingEvents : public ITrayIconEvents {
 public:
  void OnTrayMouse(TrayMouse message) override {
    mouse.push_back(message);
    threads.push_back(GetCurrentThreadId());
  }
  TrayMenu OnMenuAboutToShow(ControlKey) override { return {}; }
  void OnMenuCommand(int command) override {
    commands.push_back(command);
    threads.push_back(GetCurrentThreadId());
  }
  void OnShownChanged(bool shown) override { shownChanges.push_back(shown); }

  std::vector<TrayMouse> mouse;
  std::vector<int> commands;
  std::vector<DWORD> threads;
  std::vector<bool> shownChanges;
};

// An icon image the tray icon can hand to the shell, made from the system's own icon.
IconImage SomeIcon() {
  return win32::WrapIconHandle(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
}

// Asks the shell directly whether it still has the icon of `window`: only an icon it has can
// be changed.
bool ShellHasIcon(HWND window) {
  NOTIFYICONDATAW data = {};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = window;
  data.uID = CTrayIconWin32::kIconId;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

std::u16string Repeat(char16_t unit, size_t count) {
  return std::u16string(count, unit);
}

// --- Adding, changing and removing ---

TEST(TrayIconOnDisplayTest, TheIconIsAddedChangedAndRemovedThroughTheShell) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_NE(icon.messageWindow(), nullptr);
  EXPECT_FALSE(icon.IsShown());
  // Nothing to change before the icon is there.
  EXPECT_FALSE(icon.SetTooltip(u"early"));
  EXPECT_FALSE(icon.SetIcon(IconImage()));

  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  EXPECT_TRUE(icon.IsShown());
  EXPECT_TRUE(ShellHasIcon(icon.messageWindow()));
  EXPECT_EQ(icon.tooltip(), u"Wisplets");
  // A second add keeps the one icon.
  EXPECT_TRUE(icon.Add(u"again", IconImage()));
  EXPECT_EQ(icon.tooltip(), u"Wisplets");

  EXPECT_TRUE(icon.SetTooltip(u"Example Domain - Wisplets"));
  EXPECT_EQ(icon.tooltip(), u"Example Domain - Wisplets");
  EXPECT_TRUE(icon.SetIcon(SomeIcon()));
  EXPECT_TRUE(icon.SetIcon(IconImage()));

  icon.Remove();
  EXPECT_FALSE(icon.IsShown());
  EXPECT_FALSE(ShellHasIcon(icon.messageWindow()));
  EXPECT_FALSE(icon.SetTooltip(u"late"));
  EXPECT_FALSE(icon.SetIcon(SomeIcon()));
  // Removing twice asks the shell nothing more.
  icon.Remove();
  EXPECT_FALSE(icon.IsShown());
}

TEST(TrayIconOnDisplayTest, TheIconGoesWithItsObject) {
  CRecordingEvents events;
  HWND window = nullptr;
  {
    CTrayIconWin32 icon(events, nullptr);
    ASSERT_TRUE(icon.Add(u"Wisplets", SomeIcon()));
    window = icon.messageWindow();
    ASSERT_TRUE(ShellHasIcon(window));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ShellHasIcon(window));
}

TEST(TrayIconOnDisplayTest, TheTooltipTakesWhatTheShellHoldsAndNoHalfCharacter) {
  const std::u16string pair = u"\U0001F600";  // two UTF-16 units
  const struct {
    const char* name;
    std::u16string text;
    std::u16string shown;
  } kCases[] = {
      {"empty", u"", u""},
      {"the longest", Repeat(u'a', 127), Repeat(u'a', 127)},
      {"one too many", Repeat(u'a', 128), Repeat(u'a', 127)},
      {"far too many", Repeat(u'b', 500), Repeat(u'b', 127)},
      {"a pair across the end", Repeat(u'a', 126) + pair, Repeat(u'a', 126)},
      {"a pair just inside", Repeat(u'a', 125) + pair + u"z", Repeat(u'a', 125) + pair},
      {"a NUL ends it", std::u16string(u"ab\0cd", 5), u"ab"},
      {"the core's cut", CutTooltip(Repeat(u'c', 80)), Repeat(u'c', 64)},
  };
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  for (const auto& testCase : kCases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_TRUE(icon.SetTooltip(testCase.text));
    EXPECT_EQ(icon.tooltip(), testCase.shown);
  }
}

TEST(TrayIconOnDisplayTest, ANewTaskbarGetsTheIconBackAsItWas) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  ASSERT_TRUE(icon.SetTooltip(u"Mail - Wisplets"));
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

  // The shell lost its icons (Explorer ended), then announces its new taskbar.
  NOTIFYICONDATAW data = {};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = icon.messageWindow();
  data.uID = CTrayIconWin32::kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(ShellHasIcon(icon.messageWindow()));
  SendMessageW(icon.messageWindow(), taskbarCreated, 0, 0);
  EXPECT_TRUE(ShellHasIcon(icon.messageWindow()));
  EXPECT_TRUE(icon.IsShown());
  EXPECT_EQ(icon.tooltip(), u"Mail - Wisplets");

  // A removed icon stays away.
  icon.Remove();
  SendMessageW(icon.messageWindow(), taskbarCreated, 0, 0);
  EXPECT_FALSE(ShellHasIcon(icon.messageWindow()));
}

TEST(TrayIconOnDisplayTest, AnIconTheShellRefusesAtFirstComesWithTheTaskbar) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_NE(icon.messageWindow(), nullptr);
  // The shell refuses this add: it holds an icon of that window and id already (as a start
  // before the taskbar finds no shell to take it).
  NOTIFYICONDATAW data = {};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = icon.messageWindow();
  data.uID = CTrayIconWin32::kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));

  EXPECT_TRUE(icon.Add(u"Wisplets", IconImage()));
  EXPECT_FALSE(icon.IsShown());
  // Changes wait for the icon and come with it.
  EXPECT_TRUE(icon.SetTooltip(u"Mail - Wisplets"));
  EXPECT_TRUE(icon.SetIcon(SomeIcon()));
  EXPECT_TRUE(events.shownChanges.empty());

  // The taskbar starts.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  SendMessageW(icon.messageWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon.IsShown());
  EXPECT_TRUE(ShellHasIcon(icon.messageWindow()));
  EXPECT_EQ(icon.tooltip(), u"Mail - Wisplets");
  EXPECT_EQ(events.shownChanges, std::vector<bool>({true}));

  icon.Remove();
  EXPECT_FALSE(icon.IsShown());
  EXPECT_FALSE(ShellHasIcon(icon.messageWindow()));
}

TEST(TrayIconOnDisplayTest, TheControlKeyIsReadAsItIsNow) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  INPUT key = {};
  key.type = INPUT_KEYBOARD;
  key.ki.wVk = VK_CONTROL;
  ASSERT_EQ(SendInput(1, &key, sizeof(key)), 1u);
  EXPECT_EQ(icon.ReadControlKey(), ControlKey::Down);
  key.ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(1, &key, sizeof(key)), 1u);
  EXPECT_EQ(icon.ReadControlKey(), ControlKey::Up);
}

// --- The icon's mouse messages ---

TEST(TrayIconOnDisplayTest, TheShellsMouseMessagesReachTheOwnerAsTrayMouse) {
  const struct {
    UINT message;
    TrayMouse expected;
  } kCases[] = {
      {WM_LBUTTONDOWN, TrayMouse::LeftPress},  {WM_LBUTTONDBLCLK, TrayMouse::LeftDoubleClick},
      {WM_RBUTTONUP, TrayMouse::RightRelease}, {WM_LBUTTONUP, TrayMouse::Other},
      {WM_RBUTTONDOWN, TrayMouse::Other},      {WM_MOUSEMOVE, TrayMouse::Other},
      {WM_CONTEXTMENU, TrayMouse::Other},
  };
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  for (const auto& testCase : kCases) {
    SCOPED_TRACE(testCase.message);
    events.mouse.clear();
    // Only the low word is the mouse message; the high word is not looked at.
    SendMessageW(icon.messageWindow(), icon.callbackMessage(), CTrayIconWin32::kIconId,
                 MAKELPARAM(testCase.message, 0x1234));
    ASSERT_EQ(events.mouse.size(), 1u);
    EXPECT_EQ(events.mouse[0], testCase.expected);
  }
  // Another icon's id, and the callback message registered under its own name.
  events.mouse.clear();
  SendMessageW(icon.messageWindow(), icon.callbackMessage(), CTrayIconWin32::kIconId + 1,
               WM_LBUTTONDOWN);
  EXPECT_EQ(icon.callbackMessage(), RegisterWindowMessageW(L"WM_TRAYICON"));
  EXPECT_TRUE(events.mouse.empty());
  // After removal the icon is gone, and so are its late messages.
  icon.Remove();
  SendMessageW(icon.messageWindow(), icon.callbackMessage(), CTrayIconWin32::kIconId,
               WM_LBUTTONDOWN);
  EXPECT_TRUE(events.mouse.empty());
}

// --- Commands from the menu threads ---

TEST(TrayIconOnDisplayTest, ACommandPostedFromAnotherThreadArrivesOnTheIconsThread) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  const HWND window = icon.messageWindow();
  std::thread poster([window] { PostMessageW(window, WM_COMMAND, 10001, 0); });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands, std::vector<int>{10001});
  EXPECT_EQ(events.threads, std::vector<DWORD>{GetCurrentThreadId()});
}

TEST(TrayIconOnDisplayTest, OnlyBareMenuCommandsBeforeRemovalReachTheOwner) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  const HWND window = icon.messageWindow();
  // What no menu posts: an accelerator's or a control's notification, a control's handle, id 0.
  std::thread([window] {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kCmdExit, 1), 0);
    PostMessageW(window, WM_COMMAND, kCmdExit, reinterpret_cast<LPARAM>(window));
    PostMessageW(window, WM_COMMAND, 0, 0);
    PostMessageW(window, WM_COMMAND, kCmdPreferences, 0);
  }).join();
  PumpWaiting();
  EXPECT_EQ(events.commands, std::vector<int>{kCmdPreferences});

  // A menu that closes after the window's icon went: its command is dropped.
  icon.Remove();
  std::thread([window] { PostMessageW(window, WM_COMMAND, kCmdExit, 0); }).join();
  PumpWaiting();
  EXPECT_EQ(events.commands, std::vector<int>{kCmdPreferences});
}

TEST(TrayIconOnDisplayTest, AWindowWithoutAnIconInTheTrayStillGetsItsMenusCommands) {
  // The window menu opens from the keyboard too, with or without an icon in the tray.
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  const HWND window = icon.messageWindow();
  std::thread([window] { PostMessageW(window, WM_COMMAND, kCmdDesktopShortcut, 0); }).join();
  PumpWaiting();
  EXPECT_EQ(events.commands, std::vector<int>{kCmdDesktopShortcut});
}

// --- The menu made from the model ---

struct ItemRead {
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  std::wstring text;
};

ItemRead ReadItem(HMENU menu, int position) {
  ItemRead read;
  wchar_t text[256] = {};
  MENUITEMINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
  info.dwTypeData = text;
  info.cch = 255;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) return read;
  read.type = info.fType;
  read.state = info.fState;
  read.id = info.wID;
  read.submenu = info.hSubMenu;
  read.text = text;
  return read;
}

// What one entry should read as; id 0 and a text for a submenu, nothing for a separator.
struct ItemExpected {
  const wchar_t* text;  // nullptr: a separator
  UINT id;
  bool grey;
  bool checked;
  bool submenu;
};

void ExpectMenu(HMENU menu, const std::vector<ItemExpected>& expected) {
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ItemRead read = ReadItem(menu, static_cast<int>(i));
    if (!expected[i].text) {
      EXPECT_TRUE(read.type & MFT_SEPARATOR);
      continue;
    }
    EXPECT_FALSE(read.type & MFT_SEPARATOR);
    EXPECT_EQ(read.text, expected[i].text);
    EXPECT_EQ((read.state & MFS_GRAYED) != 0, expected[i].grey);
    EXPECT_EQ((read.state & MFS_CHECKED) != 0, expected[i].checked);
    EXPECT_EQ(read.submenu != nullptr, expected[i].submenu);
    if (!expected[i].submenu) {
      EXPECT_EQ(read.id, expected[i].id);
    }
  }
}

MenuItem PageItem(const char16_t* title, bool disabled = false) {
  MenuItem item;
  item.title = title;
  item.action = u"void 0";
  item.disabled = disabled;
  return item;
}

TEST(TrayMenuWin32Test, TheWindowMenuReadsAsTheModelSays) {
  // A page with the entries A, "-" and B (B disabled); Control held; the pane may open; the
  // mute entry ticked.
  const std::vector<MenuItem> items = {PageItem(u"A"), PageItem(u"-"), PageItem(u"B", true)};
  const TrayMenu model = BuildWindowMenu(items, CVariant::Bool(true), ControlKey::Down,
                                         std::u16string(), TrayMenuEntry::Check::On);
  const HMENU menu = win32::BuildTrayMenu(model);
  ASSERT_NE(menu, nullptr);
  ExpectMenu(menu, {
                       {L"A", 10000, false, false, false},
                       {nullptr, 0, false, false, false},
                       {L"B", 10002, true, false, false},
                       {nullptr, 0, false, false, false},
                       {L"Developer", 0, false, false, true},
                       {L"Wisplet Preferences", kCmdPreferences, false, false, false},
                       {L"Create Desktop Shortcut", kCmdDesktopShortcut, false, false, false},
                       {L"Exit", kCmdExit, false, false, false},
                       {nullptr, 0, false, false, false},
                       {L"Mute notifications", kCmdToggleMute, false, true, false},
                   });
  const HMENU developer = GetSubMenu(menu, 4);
  ASSERT_NE(developer, nullptr);
  ExpectMenu(developer,
             {
                 {L"Clear this Wisplet's Preferences", kCmdClearPreferences, false, false, false},
                 {L"Open Debug console", kCmdOpenConsole, false, false, false},
             });
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST(TrayMenuWin32Test, WithoutControlOrPageEntriesOnlyTheFixedCommandsRemain) {
  // No page scripts: the last verify answer was no boolean, so the pane's entry is grey; the
  // mute entry is there, unticked.
  const TrayMenu model = BuildWindowMenu({}, CVariant::Int32(-1), ControlKey::Up, u"other.example",
                                         TrayMenuEntry::Check::Off);
  const HMENU menu = win32::BuildTrayMenu(model);
  ASSERT_NE(menu, nullptr);
  ExpectMenu(menu,
             {
                 {L"Wisplet Preferences", kCmdPreferences, true, false, false},
                 {L"Create Desktop Shortcut", kCmdDesktopShortcut, false, false, false},
                 {L"Keep other.example inside this Wisplet", kCmdKeepInside, false, false, false},
                 {L"Exit", kCmdExit, false, false, false},
                 {nullptr, 0, false, false, false},
                 {L"Mute notifications", kCmdToggleMute, false, false, false},
             });
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST(TrayMenuWin32Test, PageTitlesShowAsWrittenAndEmptyMenusAreMenus) {
  const struct {
    std::u16string title;
    std::wstring stored;  // as the menu keeps it: && shows one ampersand
  } kCases[] = {
      {u"Tom & Jerry", L"Tom && Jerry"},         {u"&Save", L"&&Save"},
      {u"Name\tCtrl+S", L"Name Ctrl+S"},         {u"", L""},
      {std::u16string(u"cut\0here", 8), L"cut"}, {u"\u65E5\u672C", L"\u65E5\u672C"},
  };
  for (const auto& testCase : kCases) {
    TrayMenuEntry entry;
    entry.text = testCase.title;
    entry.command = 10000;
    const HMENU menu = win32::BuildTrayMenu({entry});
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(ReadItem(menu, 0).text, testCase.stored);
    DestroyMenu(menu);
  }

  const HMENU empty = win32::BuildTrayMenu({});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetMenuItemCount(empty), 0);
  DestroyMenu(empty);
}

// --- The real menu, on a display ---

constexpr wchar_t kMenuWindowTitle[] = L"wisplets menu window";

struct MenuSearch {
  DWORD thread;
  HWND found;
};

BOOL CALLBACK FindMenuOfThread(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<MenuSearch*>(context);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (std::wstring(className) == L"#32768" && IsWindowVisible(window) &&
      GetWindowThreadProcessId(window, nullptr) == search->thread) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible popup menu window of `thread`, or null.
HWND OpenMenuOf(DWORD thread) {
  MenuSearch search{thread, nullptr};
  EnumWindows(&FindMenuOfThread, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct OpenMenu {
  HWND owner = nullptr;  // the menu thread's window
  HWND popup = nullptr;  // the menu itself
};

// Waits until the menu thread's window has its menu open.
OpenMenu WaitForOpenMenu() {
  OpenMenu open;
  PumpUntil([&] {
    open.owner = FindWindowW(nullptr, kMenuWindowTitle);
    if (!open.owner) return false;
    open.popup = OpenMenuOf(GetWindowThreadProcessId(open.owner, nullptr));
    return open.popup != nullptr;
  });
  return open;
}

bool WaitForMenuThreadWindowGone() {
  return PumpUntil([] { return FindWindowW(nullptr, kMenuWindowTitle) == nullptr; });
}

// Keys go to the thread whose menu loop reads them.
void PressKey(HWND window, UINT key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

TrayMenu SmallMenu() {
  TrayMenuEntry first;
  first.text = u"First";
  first.command = 10000;
  TrayMenuEntry exit;
  exit.text = u"Exit";
  exit.command = kCmdExit;
  return {first, exit};
}

TEST(TrayIconOnDisplayTest, TheChosenCommandComesBackToTheIconsThread) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  ASSERT_TRUE(SetCursorPos(300, 200));
  icon.ShowMenu(SmallMenu(), MenuPlace::Pointer);

  const OpenMenu open = WaitForOpenMenu();
  ASSERT_NE(open.popup, nullptr);
  // The menu's own window, on its own thread: far away, of no size, never on the taskbar,
  // topmost, and the foreground window while the menu is open (else a click elsewhere would
  // not close the menu, and keys would go to another program).
  EXPECT_NE(GetWindowThreadProcessId(open.owner, nullptr), GetCurrentThreadId());
  EXPECT_TRUE(GetWindowLongW(open.owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongW(open.owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), open.owner);
  RECT ownerRect = {};
  GetWindowRect(open.owner, &ownerRect);
  EXPECT_GE(ownerRect.left, 10000);
  // The menu opens at the pointer.
  RECT menuRect = {};
  GetWindowRect(open.popup, &menuRect);
  EXPECT_EQ(menuRect.left, 300);
  EXPECT_EQ(menuRect.top, 200);

  PressKey(open.owner, VK_DOWN);
  PressKey(open.owner, VK_DOWN);
  PressKey(open.owner, VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands, std::vector<int>{kCmdExit});
  EXPECT_EQ(events.threads, std::vector<DWORD>{GetCurrentThreadId()});
  EXPECT_TRUE(WaitForMenuThreadWindowGone());
}

TEST(TrayIconOnDisplayTest, EscapeChoosesNothing) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  icon.ShowMenu(SmallMenu(), MenuPlace::Pointer);
  const OpenMenu open = WaitForOpenMenu();
  ASSERT_NE(open.popup, nullptr);
  PressKey(open.owner, VK_ESCAPE);
  ASSERT_TRUE(WaitForMenuThreadWindowGone());
  PumpWaiting();
  EXPECT_TRUE(events.commands.empty());
}

TEST(TrayIconOnDisplayTest, TheKeyboardsMenuOpensAtTheWindow) {
  // A visible window of this thread stands for the site window.
  const HWND site = CreateWindowExW(0, L"STATIC", L"site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150,
                                    120, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(site, nullptr);
  POINT corner = {0, 0};
  ClientToScreen(site, &corner);
  CRecordingEvents events;
  CTrayIconWin32 icon(events, [site] { return site; });
  icon.ShowMenu(SmallMenu(), MenuPlace::Window);
  const OpenMenu open = WaitForOpenMenu();
  ASSERT_NE(open.popup, nullptr);
  RECT menuRect = {};
  GetWindowRect(open.popup, &menuRect);
  EXPECT_EQ(menuRect.left, corner.x);
  EXPECT_EQ(menuRect.top, corner.y);
  PressKey(open.owner, VK_ESCAPE);
  EXPECT_TRUE(WaitForMenuThreadWindowGone());
  DestroyWindow(site);
}

TEST(TrayIconOnDisplayTest, RemovingTheIconClosesItsOpenMenu) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  ASSERT_TRUE(icon.Add(u"Wisplets", IconImage()));
  icon.ShowMenu(SmallMenu(), MenuPlace::Pointer);
  ASSERT_NE(WaitForOpenMenu().popup, nullptr);
  icon.Remove();
  EXPECT_TRUE(WaitForMenuThreadWindowGone());
  PumpWaiting();
  EXPECT_TRUE(events.commands.empty());
}

TEST(TrayIconOnDisplayTest, ANewMenuClosesTheOneStillOpen) {
  CRecordingEvents events;
  CTrayIconWin32 icon(events, nullptr);
  icon.ShowMenu(SmallMenu(), MenuPlace::Pointer);
  const OpenMenu first = WaitForOpenMenu();
  ASSERT_NE(first.popup, nullptr);
  const DWORD firstThread = GetWindowThreadProcessId(first.owner, nullptr);
  icon.ShowMenu(SmallMenu(), MenuPlace::Pointer);
  ASSERT_TRUE(PumpUntil([&] { return OpenMenuOf(firstThread) == nullptr; }));
  const OpenMenu second = WaitForOpenMenu();
  ASSERT_NE(second.popup, nullptr);
  PressKey(second.owner, VK_DOWN);
  PressKey(second.owner, VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands, std::vector<int>{10000});
  EXPECT_TRUE(WaitForMenuThreadWindowGone());
}

}  // namespace
}  // namespace wisplets
