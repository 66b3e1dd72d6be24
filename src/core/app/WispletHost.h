// A process that shows the Wisplets of many starts of the program: the Linux program's host,
// which serves every start made for its settings store and display. The first start's own
// command line and each command line a later start hands over come here; the host opens their
// windows in itself, and ends once its last window has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Jobs.h"

namespace wisplets {

class CServerModule;
class IReporter;
class IUserInterface;

// Whether `address`, read as a path against `workingFolder`, is a local file too large to be an
// extension file; `reporter` is then told that nothing was opened. As a plain site its file
// address would make the view load the whole file.
bool RefuseTooLargeFile(const std::u16string& address, const std::u16string& workingFolder,
                        IReporter& reporter);

class CWispletHost {
 public:
  CWispletHost(IUserInterface& ui, CServerModule& module,
               uint32_t startupPauseMs = kStartupPauseMs);
  ~CWispletHost();
  CWispletHost(const CWispletHost&) = delete;
  CWispletHost& operator=(const CWispletHost&) = delete;

  // Takes one start: opens the window of its address, or brings the Wisplet's window forward
  // when that Wisplet (the same key name) is open already; for the start-up job, opens every
  // Wisplet marked for start-up, one after another. Returns the exit status for that start: 0
  // once it is taken, 1 when its address opens nothing (`reporter` was told why).
  int Take(const ProgramStart& start, IReporter& reporter);

  // Runs the message loop until the last window has gone and no Wisplet is still waiting to be
  // opened. Returns the process's exit code: that of a Wisplet's "Exit" once a window was open,
  // else `ownStatus` (the status of the host's own start). Returns at once when nothing was
  // opened and nothing waits.
  int Run(int ownStatus);

  // Ends every Wisplet as its "Exit" command does and drops the ones still waiting to be
  // opened, so that the host ends (the process was asked to terminate).
  void ExitAll();

 private:
  class CStartupQueue;

  // Opens the Wisplet of `address` for a start made in `workingFolder`; the exit status.
  int Open(const std::u16string& address, const std::u16string& workingFolder,
           const std::u16string& startupId, IReporter& reporter);
  void OpenStartupWisplets(const std::u16string& workingFolder, IReporter& reporter);
  void OpenNextStartupWisplet(std::shared_ptr<CStartupQueue> queue);
  // Gives back a lock held while Wisplets wait; the host ends at once if it was the last.
  void ReleaseWaitLock();

  IUserInterface& ui_;
  CServerModule& module_;
  uint32_t startupPauseMs_;
  bool opened_ = false;  // a window has been open in this process
  bool updateCheckStarted_ = false;
  std::shared_ptr<CStartupQueue> startupQueue_;
};

}  // namespace wisplets
