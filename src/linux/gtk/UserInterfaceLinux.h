// The user interface with windows on Linux (GTK 3 and WebKitGTK): the windows of every Wisplet
// the process hosts, each Wisplet with a set of its own, all of them sharing the page
// interface's server and one web context per storage folder. The message loop and what the
// user is told are the console user interface's, which it is built on. The manager dialog runs
// beside the Wisplet windows: one at a time, brought forward when it is asked for again.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/gtk/ColorSchemeFollower.h"
#include "linux/gtk/GateServer.h"
#include "platform/Folders.h"
#include "platform/IconImage.h"
#include "platform/UserInterface.h"

namespace wisplets {

class CGtkAlertHost;
class CGtkManagerDialog;
class CGtkUpdateDialogPresenter;
class CSiteWindowSet;
class CWebContext;

class CUserInterfaceLinux : public IUserInterface {
 public:
  explicit CUserInterfaceLinux(IUserInterface& console);
  // Closes the windows still open and lets their web processes end.
  ~CUserInterfaceLinux() override;
  CUserInterfaceLinux(const CUserInterfaceLinux&) = delete;
  CUserInterfaceLinux& operator=(const CUserInterfaceLinux&) = delete;

  // Shows the manager dialog, or brings the open one forward, and returns at once with 0 (1
  // when there is no display); the dialog holds a lock on the module while it is open, so the
  // host runs until it closes.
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
  // Whether a new web context gets the session cookies its storage kept at the last exit.
  enum class SessionCookies { Restore, LeaveOut };
  // The web context of a storage's folders, made on first use.
  CWebContext& ContextForStorage(const platform::StorageFolders& storage,
                                 SessionCookies session = SessionCookies::LeaveOut);
  // Adds the kept session cookies to a new context before any page of it loads.
  void RestoreSessionOf(CWebContext& context);
  // The notification popups of a storage's web context.
  CGtkAlertHost& AlertsForStorage(const platform::StorageFolders& storage);
  // Frees the sets of Wisplets whose windows have all gone.
  void SweepEndedWisplets();
  static gboolean OnSweep(gpointer self);
  void OnManagerClosed();
  static gboolean OnFreeManager(gpointer self);

  IUserInterface& console_;
  bool windowSystemStarted_ = false;
  // The windows' and pages' colour scheme, after the desktop's; made with the window system.
  std::unique_ptr<CColorSchemeFollower> colorScheme_;
  CGateServer gate_;
  bool gateStarted_ = false;
  std::map<std::string, std::unique_ptr<CWebContext>> contexts_;
  // Declared after the contexts, so that the popups go before the contexts they use.
  std::map<std::string, std::unique_ptr<CGtkAlertHost>> alertHosts_;
  std::vector<std::unique_ptr<CSiteWindowSet>> wisplets_;
  // Shared with the icon loads under way, which may end after the windows.
  std::shared_ptr<IIconDecoder> icons_;
  unsigned sweepSource_ = 0;
  std::unique_ptr<CGtkManagerDialog> manager_;
  // A closed manager, freed once the event that closed it is done.
  std::unique_ptr<CGtkManagerDialog> closedManager_;
  unsigned freeManagerSource_ = 0;
  // Shows the update dialog when the update check finds a newer version.
  std::unique_ptr<CGtkUpdateDialogPresenter> updateDialogs_;
};

}  // namespace wisplets
