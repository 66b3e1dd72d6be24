#include "linux/gtk/UserInterfaceLinux.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "app/ServerModule.h"
#include "linux/gtk/GtkSiteWindow.h"
#include "linux/gtk/PixbufIconDecoder.h"
#include "linux/gtk/SessionCookieKeeper.h"
#include "linux/gtk/SiteWindowSet.h"
#include "linux/gtk/WebContext.h"
#include "linux/gtk/download/DownloadLinks.h"
#include "linux/gtk/download/DownloadTracker.h"
#include "linux/gtk/manager/GtkManagerDialog.h"
#include "linux/gtk/notify/GtkAlertHost.h"
#include "linux/gtk/update/GtkUpdateDialog.h"
#include "model/AppStore.h"
#include "model/Md5.h"
#include "model/MemoryLimit.h"
#include "model/Utf.h"
#include "model/WispletStorage.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "update/UpdateDialog.h"
#include "window/StartupShow.h"

namespace wisplets {
namespace {

void ShowAtStart(CGtkSiteWindow& window, int showCommand) {
  for (const ShowCommand step : ShowStepsAtStart(showCommand)) window.Show(step);
}

// The folders a web context keeps the browser's data and caches in (WebContext.h), as one key:
// the storage's owner alone would not do, a host may take starts with other XDG folders.
std::string StorageKey(const platform::StorageFolders& folders) {
  return Utf16ToUtf8(folders.data) + "\n" + Utf16ToUtf8(folders.cache);
}

// The storage of the Wisplet opened by `address`, its folders made known first: the first
// open after an upgrade keeps the Wisplets stored before on the storage they used.
platform::StorageFolders StorageOfAddress(const std::u16string& address) {
  KeepEarlierWispletsOnSharedStorage(platform::SharedStorageHoldsData());
  const std::u16string keyName = KeyNameOf(address);
  platform::StorageFolders folders = platform::StorageFoldersOf(ResolveStorageOwner(keyName));
  if (folders.data.empty()) {
    Log(LogLevel::Warning, "Wisplet %s has no storage folder: it keeps nothing",
        Utf16ToUtf8(keyName).c_str());
  }
  return folders;
}

}  // namespace

CUserInterfaceLinux::CUserInterfaceLinux(IUserInterface& console)
    : console_(console),
      icons_(std::make_shared<CPixbufIconDecoder>()),
      updateDialogs_(std::make_unique<CGtkUpdateDialogPresenter>(
          [this] { return StartWindowSystem(console_); }, CurrentServices().shell)) {
  SetUpdateDialogPresenter(updateDialogs_.get());
}

CUserInterfaceLinux::~CUserInterfaceLinux() {
  // No offer may reach this object once it starts going; one under way finishes first.
  SetUpdateDialogPresenter(nullptr);
  updateDialogs_.reset();
  if (sweepSource_ != 0) g_source_remove(sweepSource_);
  if (freeManagerSource_ != 0) g_source_remove(freeManagerSource_);
  closedManager_.reset();
  if (manager_) {
    manager_.reset();
    CServerModule::Instance().Unlock();
  }
  // Windows still open (popups of a Wisplet that could not exit, say) end with the process.
  wisplets_.clear();
  EndDownloadPopups();
  alertHosts_.clear();
  contexts_.clear();
  // Let the views' and the contexts' last messages go out, so the web processes end now.
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < 100 && g_main_context_pending(context); ++i) {
    g_main_context_iteration(context, FALSE);
  }
  RemoveUnfinishedDownloads();
  if (gateStarted_) gate_.Stop();
}

int CUserInterfaceLinux::RunManager() {
  if (!StartWindowSystem(console_)) return 1;
  if (manager_) {
    manager_->BringToFront(std::string());
    return 0;
  }
  manager_ = std::make_unique<CGtkManagerDialog>([this] { OnManagerClosed(); });
  // The dialog keeps the host running while it is open, as a Wisplet window does.
  CServerModule::Instance().Lock();
  manager_->Show();
  return 0;
}

void CUserInterfaceLinux::OnManagerClosed() {
  closedManager_ = std::move(manager_);
  if (freeManagerSource_ == 0) freeManagerSource_ = g_idle_add(OnFreeManager, this);
  CServerModule& module = CServerModule::Instance();
  // Closing the dialog ends the program at once when no Wisplet window is open.
  if (module.LockCount() == 1) module.EndWithoutDelay();
  module.Unlock();
}

gboolean CUserInterfaceLinux::OnFreeManager(gpointer self) {
  auto* ui = static_cast<CUserInterfaceLinux*>(self);
  ui->freeManagerSource_ = 0;
  ui->closedManager_.reset();
  return G_SOURCE_REMOVE;
}

bool CUserInterfaceLinux::StartWindowSystem(IReporter& reporter) {
  if (windowSystemStarted_) return true;
  // Placing and sizing windows needs X11 (XWayland on Wayland desktops).
  gdk_set_allowed_backends("x11");
  g_set_prgname("wisplets");
  PrepareWebKitEnvironment();
  if (!gtk_init_check(nullptr, nullptr)) {
    reporter.ReportError(u"wisplets: cannot open the X display.");
    return false;
  }
  windowSystemStarted_ = true;
  colorScheme_ = std::make_unique<CColorSchemeFollower>();
  // Without the page interface's server, pages get no window.external; the windows still work.
  gateStarted_ = gate_.Start();
  if (!gateStarted_) {
    Log(LogLevel::Warning,
        "the page interface's server did not start: pages get no "
        "window.external");
  }
  return true;
}

CWebContext& CUserInterfaceLinux::ContextForStorage(const platform::StorageFolders& storage,
                                                    SessionCookies session) {
  // One context per storage folder, so that the Wisplets that keep their data in one place
  // share one network process, the cookie store and the extension; each site still gets web
  // processes of its own.
  std::unique_ptr<CWebContext>& context = contexts_[StorageKey(storage)];
  if (!context) {
    WebContextOptions options;
    options.dataFolder = Utf16ToUtf8(storage.data);
    options.cacheFolder = Utf16ToUtf8(storage.cache);
    options.extensionsFolder = ProgramExtensionsFolder();
    options.memoryLimitMb = MemoryLimitMb();
    if (gateStarted_) {
      options.gateSocketPath = gate_.socketPath();
      options.gateFolder = gate_.folder();
    }
    context = std::make_unique<CWebContext>(options);
    if (session == SessionCookies::Restore) RestoreSessionOf(*context);
  }
  return *context;
}

void CUserInterfaceLinux::RestoreSessionOf(CWebContext& context) {
  // The first page must find the session it signed in with, so the window waits for the
  // cookies (the network process answers within milliseconds; the keeper gives up after 3 s).
  bool restored = false;
  RestoreSessionCookies(context.get(), context.sessionCookieFile(),
                        [&restored] { restored = true; });
  while (!restored) g_main_context_iteration(nullptr, TRUE);
}

CGtkAlertHost& CUserInterfaceLinux::AlertsForStorage(const platform::StorageFolders& storage) {
  std::unique_ptr<CGtkAlertHost>& alerts = alertHosts_[StorageKey(storage)];
  if (!alerts) {
    CWebContext* context = &ContextForStorage(storage);
    AlertWindowHost windows;
    windows.createView = [context] { return context->CreateView(); };
    windows.openLink = OpenDownloadLink;
    if (gateStarted_) {
      windows.registerPage = [this](uint64_t pageId, IAlertGate* gate) {
        gate_.Register(pageId, gate);
      };
      windows.unregisterPage = [this](uint64_t pageId) { gate_.Unregister(pageId); };
    }
    alerts = std::make_unique<CGtkAlertHost>(std::move(windows));
  }
  return *alerts;
}

bool CUserInterfaceLinux::OpenWisplet(const WispletStart& start, IReporter& reporter) {
  if (!StartWindowSystem(reporter)) return false;
  const platform::StorageFolders storage = StorageOfAddress(start.address);
  SiteWindowHost host;
  const bool keepSession = KeepsSessionCookies(KeyNameOf(start.address));
  host.context =
      &ContextForStorage(storage, keepSession ? SessionCookies::Restore : SessionCookies::LeaveOut);
  if (gateStarted_) {
    host.registerPage = [this](uint64_t pageId, IBrowserGate2* page) {
      if (page != nullptr) {
        gate_.Register(pageId, page);
      } else {
        gate_.RegisterWithoutInterface(pageId);
      }
    };
    host.unregisterPage = [this](uint64_t pageId) { gate_.Unregister(pageId); };
  }
  wisplets_.push_back(std::make_unique<CSiteWindowSet>());
  CSiteWindowSet* windows = wisplets_.back().get();
  host.windows = windows;
  windows->onMainGone = [this] {
    if (sweepSource_ == 0) sweepSource_ = g_idle_add(OnSweep, this);
  };

  WindowEnvironment environment;
  environment.address = start.address;
  environment.workingFolder = start.workingFolder;
  environment.programPath = GetModulePath();
  environment.moduleLock = &CServerModule::Instance();
  environment.shell = CurrentServices().shell;
  environment.alerts = &AlertsForStorage(storage);
  environment.icons = icons_;
  // "Exit" closes the Wisplet's windows only; the process ends through the module's lock count
  // once the last window of any Wisplet has gone.
  environment.ui = nullptr;
  CGtkSiteWindow* main = CGtkSiteWindow::Create(WindowKind::Main, host, environment);
  if (!main) {
    reporter.ReportError(u"wisplets: cannot create the Wisplet's window.");
    if (sweepSource_ == 0) sweepSource_ = g_idle_add(OnSweep, this);
    return false;
  }
  main->SetStartupId(Utf16ToUtf8(start.startupId));
  ShowAtStart(*main, start.showCommand);
  return true;
}

bool CUserInterfaceLinux::BringWispletToFront(const std::u16string& keyName,
                                              const std::u16string& startupId) {
  for (const auto& windows : wisplets_) {
    CGtkSiteWindow* main = windows->FindMain();
    if (!main || main->dlg().info().keyName != keyName) continue;
    main->SetStartupId(Utf16ToUtf8(startupId));
    main->dlg().BringToFront();
    return true;
  }
  return false;
}

void CUserInterfaceLinux::ExitWisplets() {
  // A copy: each exit closes windows and may end a set.
  std::vector<CGtkSiteWindow*> mains;
  for (const auto& windows : wisplets_) {
    if (CGtkSiteWindow* main = windows->FindMain()) mains.push_back(main);
  }
  for (CGtkSiteWindow* main : mains) {
    if (!main->destroyed()) main->dlg().OnCommand(kCmdExit);
  }
  if (manager_) manager_->Close();
}

void CUserInterfaceLinux::SweepEndedWisplets() {
  wisplets_.erase(std::remove_if(wisplets_.begin(), wisplets_.end(),
                                 [](const auto& windows) { return !windows->FindMain(); }),
                  wisplets_.end());
}

gboolean CUserInterfaceLinux::OnSweep(gpointer self) {
  auto* ui = static_cast<CUserInterfaceLinux*>(self);
  ui->sweepSource_ = 0;
  ui->SweepEndedWisplets();
  return G_SOURCE_REMOVE;
}

int CUserInterfaceLinux::RunMessageLoop() {
  return console_.RunMessageLoop();
}

void CUserInterfaceLinux::QuitLoop(int code) {
  console_.QuitLoop(code);
}

void CUserInterfaceLinux::RunLater(uint32_t delayMs, std::function<void()> task) {
  console_.RunLater(delayMs, std::move(task));
}

void CUserInterfaceLinux::Report(const std::u16string& text) {
  console_.Report(text);
}

void CUserInterfaceLinux::ReportError(const std::u16string& text) {
  console_.ReportError(text);
}

}  // namespace wisplets
