#include "app/WispletHost.h"

#include <deque>
#include <vector>

#include "app/ServerModule.h"
#include "model/AddressCompletion.h"
#include "model/Md5.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "platform/UserInterface.h"
#include "update/UpdateCheck.h"
#include "window/Commands.h"

namespace wisplets {

// The Wisplets of start-up jobs still to be opened, in order.
class CWispletHost::CStartupQueue {
 public:
  std::deque<std::u16string> addresses;
  std::u16string workingFolder;
  // The host has ended or dropped the queue: nothing more is opened from it.
  bool cancelled = false;
};

bool RefuseTooLargeFile(const std::u16string& address, const std::u16string& workingFolder,
                        IReporter& reporter) {
  std::vector<uint8_t> ignored;
  if (platform::ReadFileBytesUpTo(LocalPathIn(address, workingFolder), kMaxTextFileBytes,
                                  ignored) != platform::ReadOutcome::TooLarge) {
    return false;
  }
  reporter.ReportError(u"wisplets: " + address + u" holds more than " +
                       Utf8ToUtf16(std::to_string(kMaxTextFileBytes >> 20)) +
                       u" MiB, too much for an extension file; nothing was opened.");
  return true;
}

CWispletHost::CWispletHost(IUserInterface& ui, CServerModule& module, uint32_t startupPauseMs)
    : ui_(ui), module_(module), startupPauseMs_(startupPauseMs) {}

CWispletHost::~CWispletHost() {
  // A pause of the queue may still be pending in the message loop; it must find the queue
  // cancelled and never reach this object.
  if (startupQueue_) startupQueue_->cancelled = true;
}

int CWispletHost::Take(const ProgramStart& start, IReporter& reporter) {
  switch (start.job) {
    case Job::Startup:
      OpenStartupWisplets(start.workingFolder, reporter);
      return 0;
    case Job::Interactive:
      // The host checks for updates once, at the first interactive start it takes (its own or
      // a later one's), not at every start handed over; the start-up job alone does not check.
      if (!updateCheckStarted_) {
        updateCheckStarted_ = true;
        StartUpdateCheck();
      }
      if (start.argumentsText.empty()) return ui_.RunManager();
      return Open(start.Address(), start.workingFolder, start.startupId, reporter);
    case Job::Register:
    case Job::Unregister:
    case Job::InstallPing:
    case Job::UninstallPing:
    case Job::Automation:
      break;
  }
  // The program runs these jobs in the process that was started for them; a running host
  // takes only the starts that open windows.
  reporter.ReportError(u"wisplets: a running Wisplets program does not take this command.");
  return 1;
}

int CWispletHost::Open(const std::u16string& address, const std::u16string& workingFolder,
                       const std::u16string& startupId, IReporter& reporter) {
  // One window per Wisplet: a second start of the same Wisplet shows the one that is open.
  if (ui_.BringWispletToFront(KeyNameOf(address), startupId)) return 0;
  if (RefuseTooLargeFile(address, workingFolder, reporter)) return 1;
  WispletStart start;
  start.address = address;
  start.workingFolder = workingFolder;
  start.startupId = startupId;
  if (!ui_.OpenWisplet(start, reporter)) return 1;
  opened_ = true;
  return 0;
}

void CWispletHost::OpenStartupWisplets(const std::u16string& workingFolder, IReporter&) {
  const std::vector<std::u16string> addresses = StartupAddresses();
  if (addresses.empty()) return;
  if (startupQueue_) {
    // A start-up job while one is under way: its Wisplets follow the ones still waiting.
    startupQueue_->addresses.insert(startupQueue_->addresses.end(), addresses.begin(),
                                    addresses.end());
    return;
  }
  startupQueue_ = std::make_shared<CStartupQueue>();
  startupQueue_->addresses.assign(addresses.begin(), addresses.end());
  startupQueue_->workingFolder = workingFolder;
  // The waiting Wisplets keep the host alive, even when every window opened so far has gone.
  module_.Lock();
  OpenNextStartupWisplet(startupQueue_);
}

void CWispletHost::OpenNextStartupWisplet(std::shared_ptr<CStartupQueue> queue) {
  if (queue->cancelled || queue->addresses.empty()) return;
  const std::u16string address = queue->addresses.front();
  queue->addresses.pop_front();
  // The start-up job has no terminal of its own to tell: the host's is told.
  Open(address, queue->workingFolder, std::u16string(), ui_);
  if (queue->cancelled) return;
  if (queue->addresses.empty()) {
    startupQueue_.reset();
    ReleaseWaitLock();
    return;
  }
  ui_.RunLater(startupPauseMs_, [this, queue] {
    if (!queue->cancelled) OpenNextStartupWisplet(queue);
  });
}

void CWispletHost::ReleaseWaitLock() {
  // With nothing open and nothing waiting, the host need not wait for the shutdown time-out.
  if (module_.LockCount() == 1) module_.EndWithoutDelay();
  module_.Unlock();
}

void CWispletHost::ExitAll() {
  if (startupQueue_) {
    startupQueue_->cancelled = true;
    startupQueue_.reset();
    ReleaseWaitLock();
  }
  ui_.ExitWisplets();
  // Without a window the shutdown monitor is never told; the loop ends here.
  if (module_.LockCount() == 0) ui_.QuitLoop(0);
}

int CWispletHost::Run(int ownStatus) {
  for (;;) {
    // Nothing open and nothing waiting: the loop would never end.
    if (module_.LockCount() == 0) break;
    module_.StartMonitor([this] { ui_.QuitLoop(0); });
    ui_.RunMessageLoop();
    // A start may have been taken after the monitor decided to end the host and before the
    // loop ended: its window keeps the host running.
  }
  if (opened_) platform::SleepMilliseconds(module_.pauseMs());
  module_.StopMonitor();
  return opened_ ? kExitCode : ownStatus;
}

}  // namespace wisplets
