// The interactive jobs on Linux. The manager dialog and the Wisplet window are not part of
// this build yet: those jobs say so and end, rather than show a window that does nothing.
#pragma once

#include <glib.h>

#include "platform/UserInterface.h"

namespace wisplets {

class CUserInterfaceLinux : public IUserInterface {
 public:
  CUserInterfaceLinux();
  ~CUserInterfaceLinux() override;

  int RunManager() override;
  int RunWisplet(int showCommand) override;
  int RunMessageLoop() override;
  void QuitLoop(int code) override;
  void Report(const std::u16string& text) override;

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int quitCode_ = 0;
};

}  // namespace wisplets
