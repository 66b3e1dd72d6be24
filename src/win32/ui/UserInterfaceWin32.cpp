#include "win32/ui/UserInterfaceWin32.h"

#include <memory>
#include <string>
#include <utility>

#include "model/Utf.h"
#include "platform/Log.h"
#include "win32/ui/ManagerDialog.h"

namespace wisplets::win32 {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"WispletsTaskWindow";
// wParam: the delay in milliseconds; lParam: the task, owned by the message.
constexpr UINT kTaskMessage = WM_APP + 1;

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
  taskWindow_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, this);
  if (!taskWindow_) {
    Log(LogLevel::Warning, "no window for the message loop's tasks (error %lu)",
        static_cast<unsigned long>(GetLastError()));
  }
}

CUserInterfaceWin32::~CUserInterfaceWin32() {
  if (taskWindow_) DestroyWindow(taskWindow_);
}

void CUserInterfaceWin32::Report(const std::u16string& text) {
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

bool CUserInterfaceWin32::OpenWisplet(const WispletStart&, IReporter& reporter) {
  reporter.ReportError(u"Wisplet windows are not part of this Windows build yet");
  return false;
}

bool CUserInterfaceWin32::BringWispletToFront(const std::u16string&, const std::u16string&) {
  return false;
}

void CUserInterfaceWin32::ExitWisplets() {}

int CUserInterfaceWin32::RunMessageLoop() {
  return loop_.Run();
}

void CUserInterfaceWin32::QuitLoop(int code) {
  PostThreadMessageW(threadId_, WM_QUIT, static_cast<WPARAM>(code), 0);
}

void CUserInterfaceWin32::RunLater(uint32_t delayMs, std::function<void()> task) {
  if (!task) return;
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  if (taskWindow_ &&
      PostMessageW(taskWindow_, kTaskMessage, delayMs, reinterpret_cast<LPARAM>(owned.get()))) {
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
  const UINT_PTR id = nextTimer_++;
  if (!SetTimer(taskWindow_, id, delayMs, nullptr)) {
    Log(LogLevel::Warning, "a delayed task was dropped: no timer");
    return;
  }
  delayed_.emplace(id, std::move(*owned));
}

void CUserInterfaceWin32::OnTimer(UINT_PTR id) {
  KillTimer(taskWindow_, id);
  const auto found = delayed_.find(id);
  if (found == delayed_.end()) return;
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
