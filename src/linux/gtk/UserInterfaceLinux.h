// The interactive jobs on Linux: the Wisplet window (GTK 3 and WebKitGTK) and the thread's
// message loop. The manager dialog is not part of this build yet: that job says so and ends,
// rather than show a window that does nothing.
#pragma once

#include <glib.h>

#include "platform/UserInterface.h"

namespace wisplets {

class CUserInterfaceLinux : public IUserInterface {
 public:
  CUserInterfaceLinux();
  ~CUserInterfaceLinux() override;

  int RunManager() override;
  int RunWisplet(const std::u16string& address, int showCommand) override;
  int RunMessageLoop() override;
  void QuitLoop(int code) override;
  void Report(const std::u16string& text) override;
  void ReportError(const std::u16string& text) override;

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int quitCode_ = 0;
};

}  // namespace wisplets
