// One notification popup on GTK: an override-redirect window (the window manager neither
// frames, moves, focuses nor lists it) whose whole area is a web view of its own. It carries
// out its CAlertDlg's requests (IAlertWindow, IAlertClock) and reports the view's events to it.
//
// Sliding moves and sizes the X window itself every step (gdk_window_move_resize): with no
// window manager in between, every geometry lands exactly as asked, on any desktop, and the
// bottom edge stays still. A colour key cuts the window's shape (and input shape) to the
// pixels that are not of the key colour, from a snapshot of the fully shown page, so it needs
// no compositor.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notify/AlertDlg.h"
#include "platform/AlertWindow.h"

namespace wisplets {

// What the popups of one web context share.
struct AlertWindowHost {
  // A new web view for a popup.
  std::function<WebKitWebView*()> createView;
  // Tell the page interface which popup answers the pages of a web view.
  std::function<void(uint64_t pageId, IAlertGate* gate)> registerPage;
  std::function<void(uint64_t pageId)> unregisterPage;
  // The popup's window is gone; the host frees the popup later, outside its own calls.
  std::function<void(class CGtkAlertWindow* window)> released;
  // A link the program wrote into a popup of its own (a download's "Open"): true when `uri`
  // was one and has been taken care of; the popup's view then does not follow it.
  std::function<bool(const std::string& uri)> openLink;
};

class CGtkAlertWindow : public IAlertWindow, public IAlertClock {
 public:
  // Creates the window, its view and its logic, and starts the logic (the blank page loads).
  CGtkAlertWindow(const AlertWindowHost& host, const AlertRequest& request,
                  std::shared_ptr<IAlertOwner> owner);
  ~CGtkAlertWindow() override;
  CGtkAlertWindow(const CGtkAlertWindow&) = delete;
  CGtkAlertWindow& operator=(const CGtkAlertWindow&) = delete;

  void Start();
  CAlertDlg& dlg() { return dlg_; }
  bool destroyed() const { return window_ == nullptr; }

  // IAlertWindow
  Rect WorkArea() const override;
  std::optional<Point> PointerPosition() const override;
  Rect WindowRect() const override;
  void SetFullSize(int32_t width, int32_t height) override;
  void SetColorKey(uint32_t colorKey) override;
  void LoadBlank() override;
  bool WriteDocument(const std::u16string& html, const std::u16string& statement) override;
  void ShowPart(const Rect& visible) override;
  void ShowAboveWithoutFocus() override;
  void Destroy() override;

  // IAlertClock
  uint32_t TickCount() const override;
  void StartTimer(AlertTimer timer, uint32_t intervalMs) override;
  void StopTimer(AlertTimer timer) override;

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static void OnPageIdNotify(GObject*, GParamSpec*, gpointer self);
  static void OnResponsiveNotify(GObject*, GParamSpec*, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                     gpointer self);
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                              gpointer self);
  static void OnWindowDestroyed(GtkWidget*, gpointer self);
  static gboolean OnSlideTimer(gpointer self);
  static gboolean OnHoldTimer(gpointer self);
  static gboolean OnUnresponsiveTimeout(gpointer self);
  static void OnSnapshot(GObject* view, GAsyncResult* result, gpointer self);

  void TakeColorKeySnapshot();
  void ApplyColorKeyMask(cairo_surface_t* snapshot);
  guint& TimerSource(AlertTimer timer);

  AlertWindowHost host_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  uint64_t pageId_ = 0;
  CAlertDlg dlg_;
  int32_t fullWidth_ = 0;
  int32_t fullHeight_ = 0;
  Rect shown_;  // what ShowPart last showed; empty while hidden
  std::optional<uint32_t> colorKey_;
  bool snapshotPending_ = false;
  bool laterSnapshotTaken_ = false;
  guint slideTimer_ = 0;
  guint holdTimer_ = 0;
  guint unresponsiveTimer_ = 0;
  // Alive as long as this object; async callbacks hold a weak reference to it.
  std::shared_ptr<CGtkAlertWindow*> self_;
};

}  // namespace wisplets
