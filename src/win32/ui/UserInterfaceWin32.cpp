/*
 * Runs the interactive side of the process on one thread: it opens the manager dialog or the
 * Wisplet windows, pumps messages and carries out tasks posted by RunLater. A task travels as a
 * heap-allocated function through a message-only window, then either runs at once or waits in
 * delayed_ for its timer. The window parts are built on the first OpenWisplet and shared by later
 * ones. The object must be constructed on the loop's thread, because the task window and the
 * thread id used by QuitLoop are taken there.
 */
#include "win32/ui/UserInterfaceWin32.h"

#include <memory>
#include <string>
#include <utility>

#include "app/ServerModule.h"
#include "model/AppStore.h"
#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/manager/ManagerDialog.h"
#include "win32/notify/AlertHostWin32.h"
#include "win32/window/SiteWindowSetWin32.h"
#include "window/Commands.h"
#include "window/StartupShow.h"

namespace wisplets::win32 {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"WispletsTaskWindow";
// wParam: the delay in milliseconds; lParam: the task, owned by the message.
constexpr UINT kTaskMessage = WM_APP + 1;

// Writes one UTF-8 line to a standard handle and does nothing when the process has none. A failed
// write is ignored, since the callers have already logged the text.
void WriteLine(DWORD standardHandle, const std::u16string& text) {
  const HANDLE handle = GetStdHandle(standardHandle);
  if (!handle || handle == INVALID_HANDLE_VALUE) return;
  const std::string line = Utf16ToUtf8(text) + "\n";
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

CUserInterfaceWin32::CUserInterfaceWin32(HINSTANCE resources)
    : resources_(resources), threadId_(GetCurrentThreadId()) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &TaskWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&windowClass);
  // `this` reaches TaskWindowProc through the creation parameters. Without the window the object
  // still works, but RunLater logs and drops its tasks.
  taskWindow_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, this);
  if (!taskWindow_) {
    Log(LogLevel::Warning, "no window for the message loop's tasks (error %lu)",
        static_cast<unsigned long>(GetLastError()));
  }
}

CUserInterfaceWin32::~CUserInterfaceWin32() {
  // The windows first: their pages' popups and their frees need the rest.
  windows_.reset();
  alerts_.reset();
  if (taskWindow_) DestroyWindow(taskWindow_);
}

void CUserInterfaceWin32::Report(const std::u16string& text) {
  // The text is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  Log(LogLevel::Info, "%s", Utf16ToUtf8(text).c_str());
  WriteLine(STD_OUTPUT_HANDLE, text);
}

void CUserInterfaceWin32::ReportError(const std::u16string& text) {
  Log(LogLevel::Warning, "%s", Utf16ToUtf8(text).c_str());
  WriteLine(STD_ERROR_HANDLE, text);
}

int CUserInterfaceWin32::RunManager() {
  CManagerDialog dialog;
  return dialog.Run(resources_, GetActiveWindow());
}

bool CUserInterfaceWin32::OpenWisplet(const WispletStart& start, IReporter& reporter) {
  // windows_ is assigned last and so stands for all three parts. Each window's environment carries
  // a plain pointer to alerts_, which is why the destructor resets the windows before it.
  if (!windows_) {
    icons_ = std::make_shared<CIconDecoderWin32>();
    alerts_ = std::make_unique<CAlertHostWin32>(resources_);
    windows_ = std::make_unique<CSiteWindowSetWin32>(resources_, loop_, *this);
  }
  WindowEnvironment environment;
  environment.address = start.address;
  environment.workingFolder = start.workingFolder;
  environment.programPath = GetModulePath();
  environment.moduleLock = &CServerModule::Instance();
  environment.shell = CurrentServices().shell;
  // "Exit" ends the message loop with its exit code: one Wisplet is one process here.
  environment.ui = this;
  environment.alerts = alerts_.get();
  environment.icons = icons_;
  CSiteWindowWin32* main = windows_->Create(WindowKind::Main, environment);
  if (!main) {
    reporter.ReportError(u"wisplets: cannot create the Wisplet's window.");
    return false;
  }
  // The window was made hidden, with its stored placement applied.
  for (const ShowCommand step : ShowStepsAtStart(start.showCommand)) main->Show(step);
  return true;
}

// The second argument, the startup id, is not used here. The answer is false when no Wisplet has
// been opened yet or none has this key name.
bool CUserInterfaceWin32::BringWispletToFront(const std::u16string& keyName,
                                              const std::u16string&) {
  CSiteWindowWin32* main = windows_ ? windows_->FindMain(keyName) : nullptr;
  if (!main) return false;
  main->dlg().BringToFront();
  return true;
}

void CUserInterfaceWin32::ExitWisplets() {
  if (!windows_) return;
  // A copy: each exit closes windows.
  for (CSiteWindowWin32* main : windows_->OpenMainWindows()) {
    // An exit earlier in the loop may already have closed this window, so open() is asked just
    // before the command.
    if (main->open()) main->dlg().OnCommand(kCmdExit);
  }
}

int CUserInterfaceWin32::RunMessageLoop() {
  return loop_.Run();
}

void CUserInterfaceWin32::QuitLoop(int code) {
  // PostQuitMessage would end the loop of the calling thread; posting to threadId_ ends this
  // object's loop from whichever thread calls.
  PostThreadMessageW(threadId_, WM_QUIT, static_cast<WPARAM>(code), 0);
}

// Queues the task and never runs it inside the call, even with a delay of 0. Posting to a window
// rather than to the thread lets a modal dialog's own loop deliver the task too. An empty function
// is ignored, because calling it later would throw.
void CUserInterfaceWin32::RunLater(uint32_t delayMs, std::function<void()> task) {
  if (!task) return;
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  if (taskWindow_ &&
      PostMessageW(taskWindow_, kTaskMessage, delayMs, reinterpret_cast<LPARAM>(owned.get()))) {
    // The message owns the task only once the post has succeeded; until then `owned` frees it on
    // failure.
    owned.release();
    return;
  }
  Log(LogLevel::Warning, "a task for the message loop was dropped (error %lu)",
      static_cast<unsigned long>(GetLastError()));
}

void CUserInterfaceWin32::OnTaskPosted(uint32_t delayMs, std::function<void()>* task) {
  std::unique_ptr<std::function<void()>> owned(task);
  if (delayMs == 0) {
    (*owned)();
    return;
  }
  // Ids start at 1 because a timer id must not be zero. With a delay of 500, the first such task
  // gets timer 1 and the entry delayed_[1]. Storing it after SetTimer is in time, as WM_TIMER
  // arrives through this same thread's queue.
  const UINT_PTR id = nextTimer_++;
  if (!SetTimer(taskWindow_, id, delayMs, nullptr)) {
    Log(LogLevel::Warning, "a delayed task was dropped: no timer");
    return;
  }
  delayed_.emplace(id, std::move(*owned));
}

void CUserInterfaceWin32::OnTimer(UINT_PTR id) {
  // Windows timers repeat, so the timer is stopped first to make the task run once. A WM_TIMER
  // already queued can still arrive afterwards; its id is then not found and it is ignored.
  KillTimer(taskWindow_, id);
  const auto found = delayed_.find(id);
  if (found == delayed_.end()) return;
  // The task is moved out and its entry erased before the call, so it may call RunLater or run a
  // nested message loop without disturbing the entry in use.
  std::function<void()> task = std::move(found->second);
  delayed_.erase(found);
  task();
}

LRESULT CALLBACK CUserInterfaceWin32::TaskWindowProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Still null for messages that come before WM_NCCREATE; those go to the default procedure.
  auto* self = reinterpret_cast<CUserInterfaceWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    if (message == kTaskMessage) {
      self->OnTaskPosted(static_cast<uint32_t>(wParam),
                         reinterpret_cast<std::function<void()>*>(lParam));
      return 0;
    }
    if (message == WM_TIMER) {
      self->OnTimer(wParam);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace wisplets::win32
