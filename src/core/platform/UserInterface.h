// The seam to the interactive jobs: the manager dialog and the Wisplet window, and the
// thread's message loop.
#pragma once

#include <string>

namespace wisplets {

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // Shows the manager dialog modally; returns when it closes.
  virtual int RunManager() = 0;
  // Creates the Wisplet window for `address`, shows it with `showCommand` and runs the
  // message loop; returns the loop's exit code (0 when no window could be made).
  virtual int RunWisplet(const std::u16string& address, int showCommand) = 0;
  // Runs a message loop without any window until QuitLoop; returns the quit code.
  virtual int RunMessageLoop() = 0;
  // Ends the main thread's message loop with `code`. Safe to call from any thread.
  virtual void QuitLoop(int code) = 0;
  // Tells the user what a job without a window did (the Linux back end prints it).
  virtual void Report(const std::u16string& text) = 0;
  // Tells the user why a job could not be done (the Linux back end prints it on standard
  // error; it is logged too).
  virtual void ReportError(const std::u16string& text) = 0;
};

}  // namespace wisplets
