// The window framework: dialogs from the program's own templates with their message maps,
// notification reflection, the message loop's filters and idle handlers, and tasks handed to
// the loop's thread. The dialog tests need a display (CMakeLists.txt runs them on one).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "WindowTestSupport.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/ControlHost.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/DialogResize.h"
#include "win32/ui/HyperLink.h"
#include "win32/ui/MessageLoop.h"
#include "win32/ui/UserInterfaceWin32.h"
#include "win32/ui/Window.h"

namespace wisplets {
namespace {

using testing::ProgramResources;

using win32::CDialogImpl;
using win32::CMessage;
using win32::CMessageEntry;
using win32::CMessageMap;

// Messages from WM_APP up are left to the application, so the system does not send this one by
// itself and every arrival comes from a test.
constexpr UINT kAskMessage = WM_APP + 7;

class CRecordingDialog : public CDialogImpl<CRecordingDialog> {
 public:
  // The table is a function-local static, built on the first call and shared by all instances.
  // Order matters for the two kAskMessage entries: the declining handler has to stand first, or
  // OnAsk would take the message and "declined" would never be recorded.
  static CMessageMap<CRecordingDialog> MessageMap() {
    static const CMessageEntry<CRecordingDialog> kEntries[] = {
        win32::OnMessage(WM_INITDIALOG, &CRecordingDialog::OnInit),
        win32::OnMessage(kAskMessage, &CRecordingDialog::OnAskDeclined),
        win32::OnMessage(kAskMessage, &CRecordingDialog::OnAsk),
        win32::OnCommand(IDOK, &CRecordingDialog::OnOk),
        win32::OnCommandRange(ID_PAGE_ITEM_FIRST, ID_PAGE_ITEM_LAST, &CRecordingDialog::OnItem),
    };
    return win32::MessageMapOf(kEntries);
  }

  std::vector<std::string> seen;
  LPARAM initParam = 0;
  bool finalMessage = false;

 protected:
  void OnFinalMessage() override { finalMessage = true; }

 private:
  LRESULT OnInit(CMessage& message) {
    // For WM_INITDIALOG, lParam carries the last argument given to Create, 1234 in the first test.
    initParam = message.lParam;
    // TRUE lets the dialog manager set the keyboard focus to its default control.
    return TRUE;
  }
  // Declines, so the next entry for the same message gets it.
  LRESULT OnAskDeclined(CMessage& message) {
    seen.push_back("declined");
    message.handled = false;
    return 0;
  }
  LRESULT OnAsk(CMessage&) {
    seen.push_back("ask");
    // An unusual value, so the sender can tell that this handler's result came back and not the 0
    // of the one that declined.
    return 77;
  }
  LRESULT OnOk(CMessage&) {
    seen.push_back("ok");
    return 0;
  }
  LRESULT OnItem(CMessage& message) {
    seen.push_back("item " + std::to_string(message.ControlId()));
    return 0;
  }
};

TEST(FrameworkDialogTest, ADialogFromItsTemplateDispatchesThroughItsMap) {
  ASSERT_NE(ProgramResources(), nullptr);
  CRecordingDialog dialog;
  const HWND window = dialog.Create(ProgramResources(), IDD_UPDATE, nullptr, 1234);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dialog.initParam, 1234);
  // The template's own controls are there.
  wchar_t text[64] = {};
  GetDlgItemTextW(window, IDC_UPDATE_TEXT, text, 64);
  EXPECT_EQ(std::wstring(text), L"Update text");

  // A handled message's result reaches the sender.
  EXPECT_EQ(SendMessageW(window, kAskMessage, 0, 0), 77);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The range includes both of its ends: 10000, 10500 and 11000 are recorded, while 11001 finds no
  // entry and leaves no trace in the list.
  for (const int id : {ID_PAGE_ITEM_FIRST, 10500, ID_PAGE_ITEM_LAST, ID_PAGE_ITEM_LAST + 1}) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }
  EXPECT_EQ(dialog.seen, (std::vector<std::string>{"declined", "ask", "ok", "item 10000",
                                                   "item 10500", "item 11000"}));

  EXPECT_FALSE(dialog.finalMessage);
  // The window is destroyed within this call, so the handle, the final message and the cleared
  // hwnd() can be checked at once, without running a message loop.
  dialog.EndDialog(0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(dialog.finalMessage);
  EXPECT_EQ(dialog.hwnd(), nullptr);
}

// A control taken over by the framework: it draws and acts on what its dialog reflects back.
class CReflectedControl : public win32::CWindowImpl<CReflectedControl> {
 public:
  static CMessageMap<CReflectedControl> MessageMap() {
    // Reflected messages arrive shifted by kReflectedMessageBase. That keeps a notification about
    // this control apart from a WM_COMMAND sent to the control itself.
    static const CMessageEntry<CReflectedControl> kEntries[] = {
        win32::OnMessage(win32::kReflectedMessageBase + WM_COMMAND, &CReflectedControl::OnCommand),
    };
    return win32::MessageMapOf(kEntries);
  }
  std::vector<UINT> codes;

 private:
  LRESULT OnCommand(CMessage& message) {
    // The high word of wParam is the notification code and the low word the control's id.
    codes.push_back(HIWORD(message.wParam));
    return 0;
  }
};

TEST(FrameworkDialogTest, NotificationsTheDialogLeavesGoBackToTheirControl) {
  CRecordingDialog dialog;
  const HWND window = dialog.Create(ProgramResources(), IDD_UPDATE, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND control = GetDlgItem(window, IDC_UPDATE_TEXT);
  CReflectedControl reflected;
  ASSERT_TRUE(reflected.TakeOver(control));
  // The second wrapper is a temporary that is destroyed at once. Neither its failed attempt nor
  // its end may detach the first one, which still has to receive the click below.
  EXPECT_FALSE(CReflectedControl().TakeOver(control));  // taken already
  // The control's handle in lParam is what marks this as a control's notification. The dialog's
  // map has no entry for the id, so the message is reflected.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE_TEXT, STN_CLICKED),
               reinterpret_cast<LPARAM>(control));
  // A menu command or accelerator (no control) is not reflected, and neither is a command
  // the dialog's map took.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE_TEXT, 0), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  EXPECT_EQ(reflected.codes, std::vector<UINT>{STN_CLICKED});
  // The control still works as itself, and is its own again once given back.
  wchar_t text[64] = {};
  GetWindowTextW(control, text, 64);
  EXPECT_EQ(std::wstring(text), L"Update text");
  // From here on the control no longer runs through the wrapper, so the double click sent next
  // must not add a code.
  EXPECT_EQ(reflected.GiveBack(), control);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE_TEXT, STN_DBLCLK),
               reinterpret_cast<LPARAM>(control));
  EXPECT_EQ(reflected.codes, std::vector<UINT>{STN_CLICKED});
  dialog.EndDialog(0);
}

class CSiteDialog : public CDialogImpl<CSiteDialog> {
 public:
  static CMessageMap<CSiteDialog> MessageMap() {
    static const CMessageEntry<CSiteDialog> kEntries[] = {
        win32::OnMessage(WM_SIZE, &CSiteDialog::OnSize),
    };
    return win32::MessageMapOf(kEntries);
  }

 private:
  LRESULT OnSize(CMessage&) {
    win32::FillClientWithControl(hwnd(), IDC_BROWSER);
    return 0;
  }
};

TEST(FrameworkDialogTest, TheBrowserHostKeepsFillingTheSiteWindow) {
  // Has to come before Create: a dialog cannot be built from a template while the window class of
  // one of its controls is unregistered.
  ASSERT_TRUE(win32::RegisterControlHostClass(GetModuleHandleW(nullptr)));
  CSiteDialog dialog;
  const HWND window = dialog.Create(ProgramResources(), IDD_SITE_WINDOW, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND browser = GetDlgItem(window, IDC_BROWSER);
  ASSERT_NE(browser, nullptr);
  // The window first shrinks and then grows past its earlier size, so a control that follows in
  // one direction only would be caught.
  for (const SIZE size : {SIZE{800, 600}, SIZE{320, 240}, SIZE{1000, 700}}) {
    // WM_SIZE is sent during this call because the window belongs to the same thread, so the
    // control has its new size when it is measured. The sizes include the frame, which is why the
    // checks use the client rectangle and not these numbers.
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
    RECT client = {};
    RECT control = {};
    GetClientRect(window, &client);
    GetWindowRect(browser, &control);
    // GetWindowRect answers in screen coordinates. The rectangle is converted as two points, its
    // top left and bottom right corners, to be comparable with the client area.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&control), 2);
    EXPECT_EQ(control.left, 0);
    EXPECT_EQ(control.top, 0);
    EXPECT_EQ(control.right, client.right) << size.cx;
    EXPECT_EQ(control.bottom, client.bottom) << size.cy;
  }
  dialog.EndDialog(0);
}

// Stands in for the real shell so that no browser is started. Only the opened addresses are kept;
// the other calls report success and do nothing.
class CRecordingShell : public IShell {
 public:
  bool LaunchSelf(const std::u16string&) override { return true; }
  bool OpenAddress(const std::u16string& address) override {
    opened.push_back(address);
    return true;
  }
  long WriteShortcut(const std::u16string&, const std::u16string&, const std::u16string&,
                     const std::u16string&, const std::u16string&) override {
    return 0;
  }
  std::vector<std::u16string> opened;
};

TEST(FrameworkDialogTest, TheTutorialLinkOpensItsAddressOnAClickOrAKey) {
  CRecordingShell shell;
  // Starts from the services in use and replaces just the shell, so the rest keep working. The
  // shell is declared before the scope object and therefore outlives it.
  Services services = CurrentServices();
  services.shell = &shell;
  CScopedServices scoped(services);
  CRecordingDialog dialog;
  const HWND window = dialog.Create(ProgramResources(), IDD_MY_WISPLETS, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND control = GetDlgItem(window, IDC_TUTORIAL_LINK);
  win32::CHyperLink link;
  link.SetTarget(u"http://127.0.0.1:9/tutorial");
  ASSERT_TRUE(link.Attach(control));

  // The mouse reaches the link (a plain static lets it through to the dialog).
  EXPECT_EQ(SendMessageW(control, WM_NCHITTEST, 0, 0), HTCLIENT);
  // A true result tells the system that the cursor has been chosen. The low word of lParam is the
  // hit test result and the high word the mouse message behind it.
  EXPECT_TRUE(SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  // System cursors are shared, so loading the hand again gives the same handle and the two can be
  // compared.
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  // A press let go inside opens the address; one let go outside does not; a release alone
  // does not either.
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  // A y of 5000 lies far below the control. This release also ends the press, so the next one,
  // though inside, has no press to complete.
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 5000));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  SendMessageW(control, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(control, WM_KEYDOWN, 'A', 0);
  // Two openings in all: one from the first click and one from the space bar. The letter key adds
  // none.
  EXPECT_EQ(shell.opened, (std::vector<std::u16string>{u"http://127.0.0.1:9/tutorial",
                                                       u"http://127.0.0.1:9/tutorial"}));
  // Without the tab stop style the Tab key would pass over the link, and keyboard users could not
  // get to it.
  EXPECT_TRUE(GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP);
  dialog.EndDialog(0);
}

// A window of a class of its own that only takes messages.
class CMessageWindow : public win32::CWindowImpl<CMessageWindow> {
 public:
  static constexpr wchar_t kClass[] = L"WispletsTestMessageWindow";
  static CMessageMap<CMessageWindow> MessageMap() {
    static const CMessageEntry<CMessageWindow> kEntries[] = {
        win32::OnMessage(WM_CREATE, &CMessageWindow::OnCreate),
        win32::OnMessage(kAskMessage, &CMessageWindow::OnAsk),
    };
    return win32::MessageMapOf(kEntries);
  }
  bool created = false;
  bool finalMessage = false;

 protected:
  void OnFinalMessage() override { finalMessage = true; }

 private:
  // Returning 0 lets the creation go on; -1 would make it fail and give the caller a null handle.
  LRESULT OnCreate(CMessage&) {
    created = true;
    return 0;
  }
  // Doubling wParam shows both directions at once: 21 has to arrive for 42 to come back.
  LRESULT OnAsk(CMessage& message) { return static_cast<LRESULT>(message.wParam * 2); }
};

TEST(FrameworkWin32Test, AWindowOfItsOwnClassRunsThroughItsMap) {
  ASSERT_TRUE(win32::CWindowBase::RegisterClass(CMessageWindow::kClass));
  CMessageWindow window;
  // A child of HWND_MESSAGE is a message-only window: it is never shown and gets no broadcasts.
  const HWND handle = window.CreateOfClass(CMessageWindow::kClass, HWND_MESSAGE, L"", 0);
  ASSERT_NE(handle, nullptr);
  // WM_CREATE is sent while the window is being created, so the object has to be tied to its
  // handle before creation returns for its map to see the message.
  EXPECT_TRUE(window.created);
  EXPECT_EQ(window.hwnd(), handle);
  EXPECT_EQ(SendMessageW(handle, kAskMessage, 21, 0), 42);
  // What the map leaves gets the default handling.
  EXPECT_TRUE(SetWindowTextW(handle, L"kept"));
  wchar_t text[16] = {};
  GetWindowTextW(handle, text, 16);
  EXPECT_EQ(std::wstring(text), L"kept");
  DestroyWindow(handle);
  EXPECT_TRUE(window.finalMessage);
  EXPECT_EQ(window.hwnd(), nullptr);
}

// Keeps a reference to the shared log, which must outlive the filter. The names in the log then
// show which filters were asked and in what order.
class CRecordingFilter : public win32::IMessageFilter {
 public:
  CRecordingFilter(std::string name, std::vector<std::string>& log, bool takes)
      : name_(std::move(name)), log_(log), takes_(takes) {}
  bool PreTranslateMessage(MSG& message) override {
    // Lets every other message pass unrecorded, so stray messages in the thread's queue cannot
    // change the log.
    if (message.message != kAskMessage) return false;
    log_.push_back(name_);
    return takes_;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool takes_;
};

class CQuittingIdleHandler : public win32::IIdleHandler {
 public:
  bool OnIdle() override {
    ++calls;
    // The first idle time posts the test's message; the next one, after it, ends the loop.
    if (calls == 1) {
      // Posted to the thread and not to a window, so no window procedure gets it and the filters
      // are where the test sees it.
      PostThreadMessageW(GetCurrentThreadId(), kAskMessage, 0, 0);
    } else {
      // The exit code travels in WM_QUIT and comes out as the result of Run.
      PostQuitMessage(5);
    }
    return false;
  }
  int calls = 0;
};

TEST(FrameworkWin32Test, TheLoopOffersMessagesToFiltersNewestFirstAndRunsIdleHandlers) {
  std::vector<std::string> log;
  CRecordingFilter older("older", log, false);
  CRecordingFilter newer("newer", log, true);
  CRecordingFilter removed("removed", log, true);
  CQuittingIdleHandler idle;
  // Declared after the filters and the idle handler, whose addresses it is given, so it is
  // destroyed before them.
  win32::CMessageLoop loop;
  loop.AddMessageFilter(&older);
  loop.AddMessageFilter(&newer);
  loop.AddMessageFilter(&newer);  // once only
  loop.AddMessageFilter(&removed);
  // As the last one added it would have been asked first and would have taken the message, leaving
  // "removed" in the log in place of "newer".
  loop.RemoveMessageFilter(&removed);
  loop.AddIdleHandler(&idle);
  EXPECT_EQ(loop.Run(), 5);
  // The newer filter took the message, so the older one never saw it.
  EXPECT_EQ(log, std::vector<std::string>{"newer"});
  EXPECT_EQ(idle.calls, 2);
}

TEST(FrameworkWin32Test, TasksFromAnyThreadRunOnTheLoopsThreadInTheirTimeOrder) {
  win32::CUserInterfaceWin32 ui(ProgramResources());
  const DWORD loopThread = GetCurrentThreadId();
  std::vector<std::string> order;
  bool allOnLoopThread = true;
  // The task due later is queued first, so running the tasks in the order they were queued would
  // give "later" before "now".
  std::thread other([&] {
    ui.RunLater(150, [&] {
      allOnLoopThread = allOnLoopThread && GetCurrentThreadId() == loopThread;
      order.push_back("later");
      // Ends the loop from the last task due. If this one ran first, the loop could stop before
      // "now" was recorded.
      ui.QuitLoop(9);
    });
    ui.RunLater(0, [&] {
      allOnLoopThread = allOnLoopThread && GetCurrentThreadId() == loopThread;
      order.push_back("now");
    });
  });
  // Both tasks are queued before the loop starts, so work handed over early must not be lost. With
  // the other thread finished, the tasks can use the plain locals without a lock.
  other.join();
  EXPECT_EQ(ui.RunMessageLoop(), 9);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "later"}));
  EXPECT_TRUE(allOnLoopThread);
}

}  // namespace
}  // namespace wisplets
