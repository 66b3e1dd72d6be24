// The "Software Update" dialog on a display: an offer handed over from another thread opens
// the dialog on the loop's thread with the offer's message; Escape and Later close it and do
// nothing else; Install opens a web page through the shell, and refuses an installer that is
// not signed (or could not be downloaded) with a message. CMakeLists.txt runs these on a
// display of their own.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ProgramRunnerWin32.h"
#include "Win32TestSupport.h"
#include "WindowTestSupport.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "win32/net/WinInetTransport.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/UserInterfaceWin32.h"
#include "win32/update/UpdateDialogWin32.h"

namespace wisplets {
namespace {

using testing::ProgramResources;

using testing::CapturedRequest;
using testing::CLoopbackHttpServer;
using testing::SimpleReply;

constexpr wchar_t kDownloadFailed[] =
    L"For some odd reason the download has failed, please try again later";

class CRecordingShell : public IShell {
 public:
  bool LaunchSelf(const std::u16string&) override { return false; }
  bool OpenAddress(const std::u16string& address) override {
    opened.push_back(address);
    return true;
  }
  long WriteShortcut(const std::u16string&, const std::u16string&, const std::u16string&,
                     const std::u16string&, const std::u16string&) override {
    return 1;
  }
  std::vector<std::u16string> opened;
};

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

struct CWindowSearch {
  std::wstring title;
  HWND owner;
  HWND found;
};

BOOL CALLBACK CheckThreadWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<CWindowSearch*>(data);
  if (!IsWindowVisible(window) || TextOf(window) != search->title) return TRUE;
  if (search->owner && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  search->found = window;
  return FALSE;
}

// The visible top-level window of this thread with `title` (and, when given, `owner`).
HWND FindThreadWindow(const std::wstring& title, HWND owner = nullptr) {
  CWindowSearch search{title, owner, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &CheckThreadWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindUpdateDialog() {
  return FindThreadWindow(L"Software Update");
}

class UpdateDialogOnDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramResources(), nullptr);
    SetEnvironmentVariableW(L"WISPLETS_UPDATE_PUBLISHER", L"Veltrix");
  }
  void TearDown() override { SetEnvironmentVariableW(L"WISPLETS_UPDATE_PUBLISHER", nullptr); }

  // Runs the loop until every step has returned true in turn. A step that returns false is
  // tried again a little later (the dialog may not be there yet); one that never succeeds
  // fails the test and ends the loop, which also ends any dialog it runs.
  void RunSteps(std::vector<std::function<bool()>> steps) {
    auto remaining = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
    auto tries = std::make_shared<int>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, remaining, tries, next] {
      if (remaining->empty()) {
        ui_.QuitLoop(0);
        return;
      }
      if (remaining->front()()) {
        remaining->erase(remaining->begin());
        *tries = 0;
      } else if (++*tries > kMaxTries) {
        ADD_FAILURE() << "a step never came true; " << remaining->size() << " left";
        ui_.QuitLoop(1);
        return;
      }
      ui_.RunLater(kRetryMs, *next);
    };
    ui_.RunLater(0, *next);
    ui_.RunMessageLoop();
    *next = nullptr;  // breaks the cycle of the task holding itself
  }

  static constexpr int kMaxTries = 300;
  static constexpr uint32_t kRetryMs = 50;
  win32::CUserInterfaceWin32 ui_{ProgramResources()};
  CRecordingShell shell_;
  win32::CUpdateDialogPresenterWin32 presenter_{ui_, ProgramResources(), &shell_};
};

// Presented from another thread, the dialog opens on the loop's thread with the offer's
// message (an "&" in it shown as it is), the program's icons, and Install as the default;
// Escape closes it and nothing is opened.
TEST_F(UpdateDialogOnDisplayTest, ShowsTheOfferAndEscapeClosesIt) {
  const UpdateOffer offer{u"Faster & smaller", u"1.93b", u"http://127.0.0.1:9/setup.exe"};
  std::thread([&] { presenter_.Present(offer); }).join();
  HWND dialog = nullptr;
  RunSteps({
      [&] {
        dialog = FindUpdateDialog();
        if (!dialog) return false;
        const HWND message = GetDlgItem(dialog, IDC_UPDATE_TEXT);
        EXPECT_EQ(TextOf(message), L"Faster & smaller");
        EXPECT_NE(GetWindowLongW(message, GWL_STYLE) & SS_NOPREFIX, 0);
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), L"Install");
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), L"Later");
        EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK);
        EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
        // Through the queue, as a key press comes: the dialog's loop turns it into Cancel.
        PostMessageW(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
      },
      [&] { return !IsWindow(dialog); },
  });
  EXPECT_TRUE(shell_.opened.empty());
}

// Later, and Install of an address that is not a web address, close the dialog without
// opening anything; Install of a web page opens it through the shell.
TEST_F(UpdateDialogOnDisplayTest, ButtonsCloseTheDialog) {
  struct Case {
    const char* name;
    std::u16string url;
    int button;
    std::vector<std::u16string> opened;
  };
  const Case cases[] = {
      {"later", u"http://127.0.0.1:9/news.html", IDCANCEL, {}},
      {"install a page", u"http://127.0.0.1:9/news.html", IDOK, {u"http://127.0.0.1:9/news.html"}},
      {"install a local program", u"file:///C:/windows/notepad.exe", IDOK, {}},
      {"install nothing", u"", IDOK, {}},
  };
  for (const Case& c : cases) {
    shell_.opened.clear();
    presenter_.Present(UpdateOffer{u"text", u"2.0", c.url});
    HWND dialog = nullptr;
    RunSteps({
        [&] {
          dialog = FindUpdateDialog();
          if (!dialog) return false;
          SendMessageW(GetDlgItem(dialog, c.button), BM_CLICK, 0, 0);
          return true;
        },
        [&] { return !IsWindow(dialog); },
    });
    EXPECT_EQ(shell_.opened, c.opened) << c.name;
  }
}

// An installer that is no signed program is downloaded, refused with the failure message and
// the reason, and not started; one that cannot be downloaded gets the failure message alone.
TEST_F(UpdateDialogOnDisplayTest, InstallRefusesWhatIsNotASignedInstaller) {
  CLoopbackHttpServer server(
      [](const CapturedRequest&) { return SimpleReply("200 OK", "MZ but no program"); });
  ASSERT_TRUE(server.running());
  CWinInetTransport transport;
  Services services = CurrentServices();
  services.transport = &transport;
  const CScopedServices scoped(services);

  struct Case {
    const char* name;
    std::u16string url;
    std::wstring reason;  // empty: the failure message alone
  };
  const std::u16string address = u"http://" + server.HostAndPort() + u"/setup.EXE";
  const Case cases[] = {
      {"unsigned", address, L"The downloaded installer is not signed."},
      {"unreachable", u"http://127.0.0.1:1/setup.exe", L""},
  };
  for (const Case& c : cases) {
    presenter_.Present(UpdateOffer{u"text", u"2.0", c.url});
    HWND dialog = nullptr;
    RunSteps({
        [&] {
          dialog = FindUpdateDialog();
          if (!dialog) return false;
          SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
          return true;
        },
        [&] {
          const HWND box = FindThreadWindow(L"Wisplets", dialog);
          if (!box) return false;
          wchar_t text[1024] = {};
          GetDlgItemTextW(box, 0xFFFF, text, 1024);
          const std::wstring expected = c.reason.empty()
                                            ? std::wstring(kDownloadFailed)
                                            : std::wstring(kDownloadFailed) + L"\n\n" + c.reason;
          EXPECT_EQ(std::wstring(text), expected) << c.name;
          PostMessageW(box, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] { return !IsWindow(dialog); },
    });
    EXPECT_TRUE(shell_.opened.empty()) << c.name;
  }
  const std::vector<CapturedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/setup.EXE");
}

// An offer still queued when the presenter goes opens nothing.
TEST_F(UpdateDialogOnDisplayTest, AnOfferQueuedForAPresenterThatWentOpensNothing) {
  auto presenter =
      std::make_unique<win32::CUpdateDialogPresenterWin32>(ui_, ProgramResources(), &shell_);
  presenter->Present(UpdateOffer{u"text", u"2.0", u""});
  presenter.reset();
  // Queued behind the offer, so it runs after the offer's task has run (or not).
  RunSteps({[] {
    EXPECT_EQ(FindUpdateDialog(), nullptr);
    return true;
  }});
}

}  // namespace
}  // namespace wisplets
