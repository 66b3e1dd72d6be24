// A site window under test: CMainDlg with fake frame and view, fake services, a module of its
// own, and every folder and the store in a temporary place.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ServerModule.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSiteWindow.h"
#include "fakes/FakeTrayIcon.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Md5.h"
#include "platform/Services.h"
#include "platform/UserInterface.h"
#include "window/MainDlg.h"

namespace wisplets::testing {

inline constexpr char16_t kVerifyStatement[] = u"window.external.verify(typeof SSB == 'object')";
inline constexpr char16_t kWispletKeys[] = u"Software\\Veltrix\\Wisplets\\Wisplets\\";

// A user interface that records what it is asked for. Its windows are make-believe: a Wisplet
// it opened counts as open (for BringWispletToFront) until a test closes it; tasks for later
// wait in `later` until a test runs them.
class CFakeUserInterface : public IUserInterface {
 public:
  int RunManager() override {
    ++managerRuns;
    return 0;
  }
  bool OpenWisplet(const WispletStart& start, IReporter& reporter) override {
    if (!canOpen) {
      reporter.ReportError(u"no windows here");
      return false;
    }
    opened.push_back(start);
    open.push_back(KeyNameOf(start.address));
    return true;
  }
  bool BringWispletToFront(const std::u16string& keyName, const std::u16string&) override {
    for (const std::u16string& key : open) {
      if (key == keyName) {
        broughtForward.push_back(keyName);
        return true;
      }
    }
    return false;
  }
  void ExitWisplets() override {
    ++exitAllCalls;
    open.clear();
    if (onExitWisplets) onExitWisplets();
  }
  int RunMessageLoop() override {
    ++loopRuns;
    if (onRunLoop) onRunLoop();
    return 0;
  }
  void QuitLoop(int code) override { quitCodes.push_back(code); }
  void RunLater(uint32_t delayMs, std::function<void()> task) override {
    later.push_back({delayMs, std::move(task)});
  }
  void Report(const std::u16string& text) override { reports.push_back(text); }
  void ReportError(const std::u16string& text) override { errors.push_back(text); }

  // Runs the oldest task waiting for later; false when none waits.
  bool RunOneLater() {
    if (later.empty()) return false;
    std::function<void()> task = std::move(later.front().second);
    later.erase(later.begin());
    task();
    return true;
  }

  bool canOpen = true;
  std::vector<WispletStart> opened;
  std::vector<std::u16string> open;  // key names of the Wisplets open
  std::vector<std::u16string> broughtForward;
  std::vector<std::pair<uint32_t, std::function<void()>>> later;
  std::vector<int> quitCodes;
  std::vector<std::u16string> reports;
  std::vector<std::u16string> errors;
  std::function<void()> onRunLoop;
  std::function<void()> onExitWisplets;
  int managerRuns = 0;
  int loopRuns = 0;
  int exitAllCalls = 0;
};

class SiteWindowTest : public ::testing::Test {
 protected:
  SiteWindowTest() { InstallHooks(); }
  ~SiteWindowTest() override { dlg_.reset(); }

  // A new frame and view, as for the next start of the program.
  void ResetWindow() {
    dlg_.reset();
    frame_ = CFakeWindowFrame();
    view_ = CFakeBrowserView();
    InstallHooks();
  }

  void InstallHooks() {
    // The page answers the window's verify statement: whether it has SSB of its own.
    view_.onStatement = [this](const std::u16string& statement) {
      if (statement == kVerifyStatement && dlg_ && answerVerify_) {
        dlg_->pageInterface().verify(CVariant::Bool(pageHasSsb_));
      }
    };
    frame_.onDestroy = [this] {
      if (dlg_) dlg_->OnDestroyed();
    };
  }

  Services Make() {
    Services services;
    services.registry = &registry_;
    services.shell = &shell_;
    services.transport = &transport_;
    services.ui = &ui_;
    return services;
  }

  // What the window of the Wisplet at `address` gets from its creator: the program in the
  // temporary folder, the fixture's module and the fake shell and user interface.
  WindowEnvironment Environment(const std::u16string& address) {
    WindowEnvironment environment;
    environment.address = address;
    environment.programPath = temp_.u16("bin/wisplets");
    environment.moduleLock = &module_;
    environment.shell = &shell_;
    environment.ui = &ui_;
    environment.trays = &trays_;
    return environment;
  }

  // Creates and initialises a window as the process started with `address` would.
  CMainDlg& Start(const std::u16string& address, WindowKind kind = WindowKind::Main) {
    return StartWith(Environment(address), kind);
  }
  CMainDlg& StartWith(const WindowEnvironment& environment, WindowKind kind = WindowKind::Main) {
    dlg_.reset();
    dlg_ = std::make_unique<CMainDlg>(kind, frame_, view_, environment);
    dlg_->Initialize();
    return *dlg_;
  }

  // The window's page interface, as its pages reach it.
  CPageInterface& Page() { return dlg_->pageInterface(); }

  // The browser reports a finished top-level page.
  void Load(const std::u16string& url) {
    dlg_->OnLocationChanged(url);
    dlg_->OnLoadFinished(url);
  }

  // The statements run since the last verify statement.
  std::vector<std::u16string> AfterVerify() const {
    const auto& all = view_.statements;
    for (size_t i = all.size(); i > 0; --i) {
      if (all[i - 1] == kVerifyStatement) return {all.begin() + i, all.end()};
    }
    return {};
  }

  std::u16string Stored(const std::u16string& address, const std::u16string& value) {
    std::u16string text;
    registry_.GetString(kWispletKeys + KeyNameOf(address), value, text);
    return text;
  }
  void Store(const std::u16string& address, const std::u16string& value,
             const std::u16string& text) {
    registry_.SetString(kWispletKeys + KeyNameOf(address), value, text);
  }

  CTempFolder temp_;
  CScopedEnv home_{"HOME", temp_.str()};
  CScopedEnv data_{"XDG_DATA_HOME", temp_.str() + "/data"};
  CScopedEnv config_{"XDG_CONFIG_HOME", temp_.str() + "/config"};
  CScopedEnv tmp_{"TMP", temp_.str()};
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test")};
  CFakeRegistry registry_;
  CFakeShell shell_;
  CFakeTransport transport_;
  CFakeUserInterface ui_;
  CServerModule module_;
  CScopedServices services_{Make()};
  CFakeWindowFrame frame_;
  CFakeBrowserView view_;
  // Main windows get an icon that a tray shows, unless a test says otherwise.
  CFakeTrayIconFactory trays_;
  bool pageHasSsb_ = false;
  bool answerVerify_ = true;
  std::unique_ptr<CMainDlg> dlg_;
};

}  // namespace wisplets::testing
