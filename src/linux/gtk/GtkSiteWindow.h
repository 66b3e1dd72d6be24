// One site window on GTK: a resizable top-level window whose whole client area is a
// WebKitWebView. It reports the window's and the view's events to its CMainDlg and carries
// out the CMainDlg's requests (IWindowFrame, IBrowserView).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "linux/gtk/DropHandler.h"
#include "linux/gtk/PageComforts.h"
#include "linux/gtk/tray/TrayIconLinux.h"
#include "model/Placement.h"
#include "platform/SiteWindow.h"
#include "window/FrameStateTracker.h"
#include "window/MainDlg.h"
#include "window/PageSleep.h"

namespace wisplets {

class CDownloadTracker;
class CSiteWindowSet;
class CWebContext;

// What the site windows of one Wisplet share: its popups get their opener's.
struct SiteWindowHost {
  CWebContext* context = nullptr;
  // The Wisplet's windows, which own every window made for it.
  CSiteWindowSet* windows = nullptr;
  // Tell the page interface which window's logic answers the pages of a web view; a null gate:
  // the view's pages get no `window.external`.
  std::function<void(uint64_t pageId, IBrowserGate2* gate)> registerPage;
  std::function<void(uint64_t pageId)> unregisterPage;
};

class CGtkSiteWindow : public IWindowFrame, public IBrowserView {
 public:
  // Creates the window, its view and its logic, and runs the logic's initialisation. A popup
  // window takes `view`, made related to its opener's, and its opener's environment; the main
  // window makes its own view. The window lives until it is destroyed; the Wisplet's set of
  // windows (host.windows) owns it.
  static CGtkSiteWindow* Create(WindowKind kind, const SiteWindowHost& host,
                                const WindowEnvironment& environment,
                                WebKitWebView* view = nullptr);

  ~CGtkSiteWindow() override;
  CGtkSiteWindow(const CGtkSiteWindow&) = delete;
  CGtkSiteWindow& operator=(const CGtkSiteWindow&) = delete;

  CMainDlg& dlg() { return *dlg_; }
  const CMainDlg& dlg() const { return *dlg_; }
  // The desktop's startup notification id of the start that asked for this window, so that
  // the window manager lets it take the focus.
  void SetStartupId(const std::string& startupId);
  bool destroyed() const { return window_ == nullptr; }

  // IWindowFrame
  void Show(ShowCommand command) override;
  bool IsMinimised() const override;
  bool IsMaximised() const override;
  bool IsVisible() const override;
  Rect GetRect() const override;
  void SetRect(const Rect& rect) override;
  void CenterInWorkArea() override;
  bool IntersectsAnyMonitor(const Rect& rect) const override;
  void SetTitle(const std::u16string& title) override;
  void SetIcon(IconSlot slot, const IconImage& icon) override;
  void BringToFront() override;
  void Destroy() override;
  bool ConfirmDownloadedScript(const std::u16string& wispletName,
                               const std::u16string& wispletAddress,
                               const std::u16string& scriptHost) override;

  // IBrowserView
  void RunScript(const std::u16string& statement, ScriptSource source,
                 std::function<void()> done) override;
  void TryClose() override;
  void ShowMessagePage(const std::u16string& html, const std::u16string& address) override;

 private:
  void LoadAddress(const std::u16string& address) override;

  CGtkSiteWindow(WindowKind kind, const SiteWindowHost& host, const WindowEnvironment& environment,
                 WebKitWebView* view);
  void ConnectSignals();

  // Window events.
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnWindowDestroyed(GtkWidget*, gpointer self);

  // View events.
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                               gpointer self);
  static void OnUriChanged(GObject*, GParamSpec*, gpointer self);
  static void OnTitleNotify(GObject*, GParamSpec*, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void OnReadyToShow(WebKitWebView*, gpointer self);
  static void OnViewClose(WebKitWebView*, gpointer self);
  static void OnGeometryNotify(GObject*, GParamSpec*, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnPageIdNotify(GObject*, GParamSpec*, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                              gpointer self);

  void ResizeClientFor(const Rect& outer);
  // Shows a popup that WebKit asked to show (ready-to-show) once its first page has committed.
  void ShowPopupWhenCommitted();
  // What answers the pages of this window's view: its page interface, or none for a window
  // whose pages get no `window.external`.
  IBrowserGate2* PageGate();
  void ShowPopupNow();
  static gboolean OnShowPopupTimeout(gpointer self);
  CFrameStateTracker::Mapping mapping() const;
  // Hands the small and big icons to the window manager; neither: the program's named icon.
  void ApplyIcons();
  // Gives the window the Wisplet's own window class, before it is first shown.
  void TakeWispletClass();
  // Installs or updates the Wisplet's launcher when its name, address or icon changed.
  void SyncLauncher();
  // At the main window's end: keeps the storage's session cookies for the next start, unless
  // the Wisplet asks not to.
  void KeepSessionCookies();
  // The main window was hidden: its page sleeps once nobody has shown it for the Wisplet's
  // "sleep_after_minutes".
  void StartSleepTimer();
  static gboolean OnSleepTimer(gpointer self);
  // The window is shown: a sleeping page is loaded again.
  void WakePage();

  WindowKind kind_;
  // What the launcher was last installed with (name, address, icon), so it is rewritten only
  // when one of them changes.
  std::u16string launcherState_;
  SiteWindowHost host_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  uint64_t pageId_ = 0;
  // Makes the main window's notification-area icon; before dlg_, which owns the icon.
  CTrayIconFactoryLinux trays_{[this] { return window_; }};
  std::unique_ptr<CMainDlg> dlg_;
  std::unique_ptr<CDropHandler> drops_;
  // Saves the downloads of this window's pages; a download may outlive the window.
  std::shared_ptr<CDownloadTracker> downloads_;
  // The view sits in an overlay, under the find bar.
  GtkOverlay* overlay_ = nullptr;
  std::unique_ptr<CPageComforts> comforts_;
  IconImage smallIcon_;
  IconImage bigIcon_;

  // The state and rectangles between the window manager's reports.
  CFrameStateTracker frameState_;

  bool loadFailed_ = false;    // the current load failed before it committed
  bool shown_ = false;         // a popup waits for "ready-to-show"
  bool committed_ = false;     // a page of this view has committed
  bool popupWaiting_ = false;  // WebKit asked to show the popup; it waits for its page
  guint showPopupTimer_ = 0;
  CPageSleep sleep_;
  guint sleepTimer_ = 0;
};

}  // namespace wisplets
