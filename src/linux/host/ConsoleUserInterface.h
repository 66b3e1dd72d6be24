// The user interface of a process that opens no window: the jobs without one (registration,
// the installer's pings, the start-up job that finds nothing to open, a start that hands its
// command line to a running program) and the message loop that a process hosting windows runs.
// It needs GLib only, so none of these jobs loads the window libraries.
#pragma once

#include <glib.h>

#include "platform/UserInterface.h"

namespace wisplets {

class CConsoleUserInterface : public IUserInterface {
 public:
  CConsoleUserInterface();
  ~CConsoleUserInterface() override;
  CConsoleUserInterface(const CConsoleUserInterface&) = delete;
  CConsoleUserInterface& operator=(const CConsoleUserInterface&) = delete;

  // This process has no windows (it has no display): it says so, with status 1.
  int RunManager() override;
  // This process has no windows (it has no display): it says so.
  bool OpenWisplet(const WispletStart& start, IReporter& reporter) override;
  bool BringWispletToFront(const std::u16string& keyName, const std::u16string& startupId) override;
  void ExitWisplets() override;
  // The main context's loop, which the window libraries use as well.
  int RunMessageLoop() override;
  void QuitLoop(int code) override;
  void RunLater(uint32_t delayMs, std::function<void()> task) override;
  // Standard output; standard error and the log.
  void Report(const std::u16string& text) override;
  void ReportError(const std::u16string& text) override;

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int quitCode_ = 0;
};

}  // namespace wisplets
