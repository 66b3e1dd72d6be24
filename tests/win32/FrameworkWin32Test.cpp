// The window framework: dialogs from the program's own templates with their message maps,
// notification reflection, the message loop's filters and idle handlers, and tasks handed to
// the loop's thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/MessageLoop.h"
#include "win32/ui/UserInterfaceWin32.h"

namespace wisplets {
namespace {

using win32::CDialogImpl;
using win32::CMessage;
using win32::CMessageEntry;
using win32::CMessageMap;

// The resources of the real program, loaded as data.
HINSTANCE ProgramResources() {
  static HMODULE module =
      LoadLibraryExW(testing::ProgramPath().c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return module;
}

constexpr UINT kAskMessage = WM_APP + 7;

class CRecordingDialog : public CDialogImpl<CRecordingDialog> {
 public:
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
    initParam = message.lParam;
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

TEST(FrameworkWin32Test, ADialogFromItsTemplateDispatchesThroughItsMap) {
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
  for (const UINT id : {ID_PAGE_ITEM_FIRST, 10500u, ID_PAGE_ITEM_LAST, ID_PAGE_ITEM_LAST + 1}) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }
  EXPECT_EQ(dialog.seen, (std::vector<std::string>{"declined", "ask", "ok", "item 10000",
                                                   "item 10500", "item 11000"}));

  EXPECT_FALSE(dialog.finalMessage);
  dialog.EndDialog(0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(dialog.finalMessage);
  EXPECT_EQ(dialog.hwnd(), nullptr);
}

// What the control got back from its parent.
std::vector<UINT> g_reflected;
WNDPROC g_staticProc = nullptr;
LRESULT CALLBACK RecordReflected(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= win32::kReflectedMessageBase) g_reflected.push_back(message);
  return CallWindowProcW(g_staticProc, window, message, wParam, lParam);
}

TEST(FrameworkWin32Test, NotificationsTheDialogLeavesGoBackToTheirControl) {
  CRecordingDialog dialog;
  const HWND window = dialog.Create(ProgramResources(), IDD_UPDATE, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND control = GetDlgItem(window, IDC_UPDATE_TEXT);
  g_reflected.clear();
  g_staticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordReflected)));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE_TEXT, STN_CLICKED),
               reinterpret_cast<LPARAM>(control));
  // A menu command or accelerator (no control) is not reflected, and neither is a command
  // the dialog's map took.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE_TEXT, 0), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  EXPECT_EQ(g_reflected, std::vector<UINT>{win32::kReflectedMessageBase + WM_COMMAND});
  dialog.EndDialog(0);
}

class CRecordingFilter : public win32::IMessageFilter {
 public:
  CRecordingFilter(std::string name, std::vector<std::string>& log, bool takes)
      : name_(std::move(name)), log_(log), takes_(takes) {}
  bool PreTranslateMessage(MSG& message) override {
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
      PostThreadMessageW(GetCurrentThreadId(), kAskMessage, 0, 0);
    } else {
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
  win32::CMessageLoop loop;
  loop.AddMessageFilter(&older);
  loop.AddMessageFilter(&newer);
  loop.AddMessageFilter(&newer);  // once only
  loop.AddMessageFilter(&removed);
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
  std::thread other([&] {
    ui.RunLater(150, [&] {
      allOnLoopThread = allOnLoopThread && GetCurrentThreadId() == loopThread;
      order.push_back("later");
      ui.QuitLoop(9);
    });
    ui.RunLater(0, [&] {
      allOnLoopThread = allOnLoopThread && GetCurrentThreadId() == loopThread;
      order.push_back("now");
    });
  });
  other.join();
  EXPECT_EQ(ui.RunMessageLoop(), 9);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "later"}));
  EXPECT_TRUE(allOnLoopThread);
}

}  // namespace
}  // namespace wisplets
