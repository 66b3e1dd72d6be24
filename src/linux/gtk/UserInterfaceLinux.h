// The user interface with windows on Linux (GTK 3 and WebKitGTK): the windows of every Wisplet
// the process hosts, each Wisplet with a set of its own, all of them sharing the page
// interface's server and one web context per storage folder. The message loop and what the
// user is told are the console user interface's, which it is built on; the manager dialog is
// not part of this build yet.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/gtk/GateServer.h"
#include "platform/UserInterface.h"

namespace wisplets {

class CSiteWindowSet;
class CWebContext;

class CUserInterfaceLinux : public IUserInterface {
 public:
  explicit CUserInterfaceLinux(IUserInterface& console);
  // Closes the windows still open and lets their web processes end.
  ~CUserInterfaceLinux() override;
  CUserInterfaceLinux(const CUserInterfaceLinux&) = delete;
  CUserInterfaceLinux& operator=(const CUserInterfaceLinux&) = delete;

  int RunManager() override;
  bool OpenWisplet(const WispletStart& start, IReporter& reporter) override;
  bool BringWispletToFront(const std::u16string& keyName, const std::u16string& startupId) override;
  void ExitWisplets() override;
  int RunMessageLoop() override;
  void QuitLoop(int code) override;
  void RunLater(uint32_t delayMs, std::function<void()> task) override;
  void Report(const std::u16string& text) override;
  void ReportError(const std::u16string& text) override;

 private:
  // Opens the display and starts the page interface's server, once.
  bool StartWindowSystem(IReporter& reporter);
  // The web context for the storage folders in force, made on first use.
  CWebContext& ContextForStorage();
  // Frees the sets of Wisplets whose windows have all gone.
  void SweepEndedWisplets();
  static gboolean OnSweep(gpointer self);

  IUserInterface& console_;
  bool windowSystemStarted_ = false;
  CGateServer gate_;
  bool gateStarted_ = false;
  std::map<std::string, std::unique_ptr<CWebContext>> contexts_;
  std::vector<std::unique_ptr<CSiteWindowSet>> wisplets_;
  unsigned sweepSource_ = 0;
};

}  // namespace wisplets
