// The interactive jobs on Windows: the manager dialog, the thread's message loop and the
// tasks other threads hand to it. One Wisplet is one process here, so a process shows at most
// one job's windows.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/IconImage.h"
#include "platform/UserInterface.h"
#include "win32/ui/MessageLoop.h"

namespace wisplets::win32 {

class CAlertHostWin32;
class CSiteWindowSetWin32;

class CUserInterfaceWin32 : public IUserInterface {
 public:
  // `resources`: the module whose resources hold the dialogs. Made on the thread that runs the
  // message loop.
  explicit CUserInterfaceWin32(HINSTANCE resources);
  ~CUserInterfaceWin32() override;
  CUserInterfaceWin32(const CUserInterfaceWin32&) = delete;
  CUserInterfaceWin32& operator=(const CUserInterfaceWin32&) = delete;

  // A Windows program has no terminal of its own: what it reports goes to the standard
  // handles when it was given some (a console, a pipe, a file), and to the log always.
  void Report(const std::u16string& text) override;
  void ReportError(const std::u16string& text) override;

  int RunManager() override;
  bool OpenWisplet(const WispletStart& start, IReporter& reporter) override;
  bool BringWispletToFront(const std::u16string& keyName, const std::u16string& startupId) override;
  void ExitWisplets() override;
  int RunMessageLoop() override;
  void QuitLoop(int code) override;
  void RunLater(uint32_t delayMs, std::function<void()> task) override;

  // The loop the windows of this thread add their filters and idle handlers to.
  CMessageLoop& loop() { return loop_; }

 private:
  static LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnTaskPosted(uint32_t delayMs, std::function<void()>* task);
  void OnTimer(UINT_PTR id);

  HINSTANCE resources_;
  DWORD threadId_;
  CMessageLoop loop_;
  // A message-only window on the loop's thread that takes the tasks of RunLater.
  HWND taskWindow_ = nullptr;
  UINT_PTR nextTimer_ = 1;
  std::map<UINT_PTR, std::function<void()>> delayed_;
  // The Wisplet windows' parts, made with the first of them. The popups outlive the windows
  // that asked for them; the windows go first.
  std::shared_ptr<IIconDecoder> icons_;
  std::unique_ptr<CAlertHostWin32> alerts_;
  std::unique_ptr<CSiteWindowSetWin32> windows_;
};

}  // namespace wisplets::win32
