// The seam to the interactive jobs: the manager dialog and the Wisplet windows, the thread's
// message loop, and what the user is told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wisplets {

// Where a job tells the user what it did or why it could not: the terminal of the process, or,
// for a start that handed its command line to a process already running, the terminal of that
// start.
class IReporter {
 public:
  virtual ~IReporter() = default;
  // What a job without a window did (the Linux back end prints it on standard output).
  virtual void Report(const std::u16string& text) = 0;
  // Why a job could not be done (the Linux back end prints it on standard error; it is logged
  // too).
  virtual void ReportError(const std::u16string& text) = 0;
};

// One Wisplet window to open, as a start of the program asked for it.
struct WispletStart {
  // The Wisplet's address, as the start's command line carried it.
  std::u16string address;
  // The folder a relative path in the address is read against: the folder the start was made
  // in. Empty: this process's current folder.
  std::u16string workingFolder;
  // The desktop's startup notification id of the start, so that its window may take the focus;
  // empty when the start had none.
  std::u16string startupId;
  // How the window is shown at first (the Windows show command; 1 shows it normally).
  int showCommand = 1;
};

class IUserInterface : public IReporter {
 public:
  // Shows the manager dialog "My Wisplets". A process that shows one job runs it modally and
  // returns when it closes; a host of many windows shows it beside them, or brings the open
  // one forward, and returns at once. 0 once shown, 1 when it could not be shown at all.
  virtual int RunManager() = 0;
  // Creates the window of `start`'s Wisplet and shows it; the message loop runs it. False when
  // no window could be made (`reporter` was told why).
  virtual bool OpenWisplet(const WispletStart& start, IReporter& reporter) = 0;
  // Brings the open main window of the Wisplet whose key name is `keyName` forward (shown,
  // restored, raised and given the focus); false when none is open.
  virtual bool BringWispletToFront(const std::u16string& keyName,
                                   const std::u16string& startupId) = 0;
  // Runs the "Exit" command of every open Wisplet window: their placements are saved and the
  // windows close.
  virtual void ExitWisplets() = 0;
  // Runs the message loop until QuitLoop; returns the quit code.
  virtual int RunMessageLoop() = 0;
  // Ends the main thread's message loop with `code`. Safe to call from any thread.
  virtual void QuitLoop(int code) = 0;
  // Runs `task` on the message loop's thread once `delayMs` have passed.
  virtual void RunLater(uint32_t delayMs, std::function<void()> task) = 0;
};

}  // namespace wisplets
