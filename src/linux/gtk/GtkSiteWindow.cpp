#include "linux/gtk/GtkSiteWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "linux/gtk/FrameGeometry.h"
#include "linux/gtk/ScriptErrorHook.h"
#include "linux/gtk/WebContext.h"

namespace wisplets {
namespace {

// About the nominal size of the window's dialog template (397 x 250 dialog units).
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 400;

// GTK reports a minimise or maximise only after the window manager has carried it out, and
// the window manager may already have sent the new (maximised) size before the new state. A
// normal-state rectangle therefore only counts once it has stood for this long; a state change
// within that time discards it.
constexpr guint kNormalRectSettleMs = 200;

// How long a requested rectangle stands for the window's own while the window manager has not
// carried it out.
constexpr gint64 kRectSettleUs = 1000 * 1000;

std::vector<std::unique_ptr<CGtkSiteWindow>>& Windows() {
  static std::vector<std::unique_ptr<CGtkSiteWindow>> windows;
  return windows;
}

gboolean FreeWindow(gpointer window) {
  auto& windows = Windows();
  auto found = std::find_if(windows.begin(), windows.end(),
                            [window](const auto& owned) { return owned.get() == window; });
  if (found != windows.end()) windows.erase(found);
  return G_SOURCE_REMOVE;
}

std::u16string ViewUri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? Utf8ToUtf16(uri) : std::u16string();
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool StartsWithJavascriptScheme(const std::string& address) {
  static constexpr char kScheme[] = "javascript:";
  return address.size() >= sizeof(kScheme) - 1 &&
         g_ascii_strncasecmp(address.c_str(), kScheme, sizeof(kScheme) - 1) == 0;
}

void EvaluationDone(GObject* view, GAsyncResult* result, gpointer data) {
  // Errors are silent: the statement's own failure is no concern of the window.
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  auto* done = static_cast<std::function<void()>*>(data);
  if (*done) (*done)();
  delete done;
}

}  // namespace

CGtkSiteWindow* CGtkSiteWindow::Create(WindowKind kind, const SiteWindowHost& host,
                                       WebKitWebView* view) {
  if (!host.context) return nullptr;
  if (!view) view = host.context->CreateView();
  Windows().emplace_back(new CGtkSiteWindow(kind, host, view));
  CGtkSiteWindow* window = Windows().back().get();
  window->dlg_->Initialize();
  return window;
}

CGtkSiteWindow* CGtkSiteWindow::FindMain() {
  for (const auto& window : Windows()) {
    if (window->kind_ == WindowKind::Main && !window->destroyed()) return window.get();
  }
  return nullptr;
}

void CGtkSiteWindow::DestroyAll() {
  // A copy: destroying a window runs its logic's handlers, which must not see the list change
  // under them.
  std::vector<CGtkSiteWindow*> open;
  for (const auto& window : Windows()) open.push_back(window.get());
  for (CGtkSiteWindow* window : open) window->Destroy();
  Windows().clear();
}

CGtkSiteWindow::CGtkSiteWindow(WindowKind kind, const SiteWindowHost& host, WebKitWebView* view)
    : kind_(kind), host_(host), view_(view) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, "Wisplets");
  gtk_window_set_default_size(window_, kDefaultWidth, kDefaultHeight);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_icon_name(window_, "wisplets");
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  pageId_ = webkit_web_view_get_page_id(view_);
  dlg_ = std::make_unique<CMainDlg>(kind, *this, *this);
  if (host_.registerPage) host_.registerPage(pageId_, dlg_.get());
  ConnectSignals();
}

CGtkSiteWindow::~CGtkSiteWindow() {
  if (commitSource_) g_source_remove(commitSource_);
  Destroy();
}

void CGtkSiteWindow::ConnectSignals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroyed), this);

  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUriChanged), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleNotify), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(OnReadyToShow), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);
  g_signal_connect(webkit_web_view_get_window_properties(view_), "notify::geometry",
                   G_CALLBACK(OnGeometryNotify), this);
  g_signal_connect(webkit_web_view_get_user_content_manager(view_), kScriptErrorSignal,
                   G_CALLBACK(OnScriptMessage), this);
}

// --- IWindowFrame ---

void CGtkSiteWindow::Show(ShowCommand command) {
  if (!window_) return;
  switch (command) {
    case ShowCommand::Show:
      shown_ = true;
      gtk_widget_show(GTK_WIDGET(window_));
      break;
    case ShowCommand::Hide:
      gtk_widget_hide(GTK_WIDGET(window_));
      break;
    // A mapped window takes its new state when the window manager reports it, so that the
    // logic is told before (OnBeforeMinimiseOrMaximise) with the state still the old one. An
    // unmapped window hears nothing until it is mapped: it takes the state at once.
    case ShowCommand::Minimize:
      if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) minimised_ = true;
      gtk_window_iconify(window_);
      break;
    case ShowCommand::Maximize:
      if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) {
        maximised_ = true;
        minimised_ = false;
      }
      gtk_window_deiconify(window_);
      gtk_window_maximize(window_);
      break;
    case ShowCommand::Restore:
      // As with the system's restore: a minimised window returns to the state it had before
      // (maximised or normal); otherwise a maximised one becomes normal.
      if (minimised_) {
        minimised_ = false;
        gtk_window_deiconify(window_);
      } else if (maximised_) {
        maximised_ = false;
        gtk_window_unmaximize(window_);
      }
      shown_ = true;
      gtk_widget_show(GTK_WIDGET(window_));
      break;
  }
}

bool CGtkSiteWindow::IsMinimised() const {
  return minimised_;
}

bool CGtkSiteWindow::IsMaximised() const {
  return maximised_;
}

bool CGtkSiteWindow::IsVisible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

Rect CGtkSiteWindow::GetRect() const {
  // While the logic is told about a coming minimise or maximise, the rectangle it remembers is
  // the last one of the normal state: by the time GTK reports the change, the window may
  // already have its new size.
  if (reportNormalRect_ && haveNormalRect_) return normalRect_;
  // Moving and sizing happen when the window manager gets to them: a rectangle just asked for
  // is the window's rectangle until the window has it (or the request is clearly settled), so
  // that a caller's next step (centring a resized window) builds on the new one.
  if (rectPending_ && g_get_monotonic_time() - rectRequestTime_ < kRectSettleUs) {
    return wantedRect_;
  }
  Rect outer;
  if (window_ && MeasureOuterRect(window_, outer)) return outer;
  if (haveWantedRect_) return wantedRect_;
  int x = 0;
  int y = 0;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  if (window_) {
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
  }
  const Decorations frame = LastDecorations();
  return Rect{x, y, x + width + frame.left + frame.right, y + height + frame.top + frame.bottom};
}

void CGtkSiteWindow::SetRect(const Rect& rect) {
  if (!window_) return;
  wantedRect_ = rect;
  haveWantedRect_ = true;
  rectPending_ = true;
  rectRequestTime_ = g_get_monotonic_time();
  if (!reportedMinimised_ && !reportedMaximised_) {
    normalRect_ = rect;
    haveNormalRect_ = true;
  }
  // Until the window manager has framed the window its frame's size is not known; the
  // rectangle is applied again once the window is mapped.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) reapplyOnMap_ = true;
  // With the default (north-west) gravity the position is that of the frame's corner.
  gtk_window_move(window_, rect.left, rect.top);
  ResizeClientFor(rect);
}

void CGtkSiteWindow::ResizeClientFor(const Rect& outer) {
  const Decorations frame = LastDecorations();
  gtk_window_resize(window_, std::max(1, RectWidth(outer) - frame.left - frame.right),
                    std::max(1, RectHeight(outer) - frame.top - frame.bottom));
}

void CGtkSiteWindow::CenterInWorkArea() {
  if (!window_) return;
  const Rect outer = GetRect();
  const int width = RectWidth(outer);
  const int height = RectHeight(outer);
  const GdkRectangle area = WorkAreaFor(outer);
  // A window larger than the work area keeps its top-left corner inside it.
  const int left = std::max(area.x, area.x + (area.width - width) / 2);
  const int top = std::max(area.y, area.y + (area.height - height) / 2);
  SetRect(Rect{left, top, left + width, top + height});
}

bool CGtkSiteWindow::IntersectsAnyMonitor(const Rect& rect) const {
  return RectOnAnyMonitor(rect);
}

void CGtkSiteWindow::SetTitle(const std::u16string& title) {
  if (window_) gtk_window_set_title(window_, Utf16ToUtf8(title).c_str());
}

void CGtkSiteWindow::BringToFront() {
  if (!window_) return;
  if (minimised_) {
    minimised_ = false;
    gtk_window_deiconify(window_);
  }
  shown_ = true;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void CGtkSiteWindow::Destroy() {
  // The "destroy" handler tells the logic; the object itself is freed later, outside the
  // logic's own call that asked for this.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool CGtkSiteWindow::ConfirmDownloadedScript(const std::u16string& wispletName,
                                             const std::u16string& wispletAddress,
                                             const std::u16string& scriptHost) {
  GtkWidget* dialog = gtk_message_dialog_new(
      window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Run the script of \"%s\"?",
      Utf16ToUtf8(wispletName).c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The Wisplet %s comes with a script downloaded from %s. It will run in the Wisplet's "
      "pages with the rights of this program.",
      Utf16ToUtf8(wispletAddress).c_str(), Utf16ToUtf8(scriptHost).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Wisplets");
  // "No" is the default and has the focus, so that a stray Enter or Space refuses.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  if (no) gtk_widget_grab_focus(no);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES;
}

// --- IBrowserView ---

void CGtkSiteWindow::Navigate(const std::u16string& address) {
  if (!view_) return;
  const std::string utf8 = Utf16ToUtf8(address);
  // A "javascript:" address runs its code in the current page, as typed into a browser's
  // address bar; loading it as a page address would not.
  if (StartsWithJavascriptScheme(utf8)) {
    gchar* code = g_uri_unescape_string(utf8.c_str() + sizeof("javascript:") - 1, nullptr);
    RunScript(Utf8ToUtf16(code ? code : utf8.substr(sizeof("javascript:") - 1)), {});
    g_free(code);
    return;
  }
  webkit_web_view_load_uri(view_, utf8.c_str());
}

void CGtkSiteWindow::RunScript(const std::u16string& statement, std::function<void()> done) {
  if (!view_) {
    if (done) done();
    return;
  }
  const std::string utf8 = Utf16ToUtf8(statement);
  // The main world and no source address: errors then read as the page's own, with their
  // details, in the script error log.
  webkit_web_view_evaluate_javascript(view_, utf8.data(), static_cast<gssize>(utf8.size()), nullptr,
                                      nullptr, nullptr, EvaluationDone,
                                      new std::function<void()>(std::move(done)));
}

void CGtkSiteWindow::TryClose() {
  // The page's beforeunload handler may ask the user (WebKit's own confirmation dialog); the
  // view emits "close" when the page agrees.
  if (view_) webkit_web_view_try_close(view_);
}

// --- Window events ---

gboolean CGtkSiteWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnCommand(kCmdCancel);
  return TRUE;
}

gboolean CGtkSiteWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    window->dlg_->OnCommand(kCmdCancel);
    return TRUE;
  }
  if ((event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q) && modifiers == GDK_CONTROL_MASK) {
    window->dlg_->OnCommand(kCmdExit);
    return TRUE;
  }
  return FALSE;
}

gboolean CGtkSiteWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  const GdkWindowState state = event->new_window_state;
  // Hiding withdraws the window; that says nothing about minimised or maximised.
  if (state & GDK_WINDOW_STATE_WITHDRAWN) return FALSE;
  const bool nowMinimised = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool nowMaximised = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool wasNormal = !window->reportedMinimised_ && !window->reportedMaximised_;
  const bool becameMinimised = nowMinimised && !window->reportedMinimised_;
  if (wasNormal && (nowMinimised || nowMaximised)) {
    if (window->commitSource_) {
      g_source_remove(window->commitSource_);
      window->commitSource_ = 0;
    }
    window->reportNormalRect_ = true;
    window->dlg_->OnBeforeMinimiseOrMaximise();
    window->reportNormalRect_ = false;
  }
  window->reportedMinimised_ = nowMinimised;
  window->reportedMaximised_ = nowMaximised;
  window->minimised_ = nowMinimised;
  window->maximised_ = nowMaximised;
  if (becameMinimised && window->window_) window->dlg_->OnMinimised();
  return FALSE;
}

gboolean CGtkSiteWindow::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  Rect outer;
  if (!MeasureOuterRect(window->window_, outer)) return FALSE;
  if (window->rectPending_ && SameRect(outer, window->wantedRect_)) window->rectPending_ = false;
  if (window->reportedMinimised_ || window->reportedMaximised_) return FALSE;
  window->candidateRect_ = outer;
  if (window->commitSource_) g_source_remove(window->commitSource_);
  window->commitSource_ = g_timeout_add(kNormalRectSettleMs, CommitNormalRect, window);
  return FALSE;
}

gboolean CGtkSiteWindow::CommitNormalRect(gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  window->commitSource_ = 0;
  if (!window->reportedMinimised_ && !window->reportedMaximised_) {
    window->normalRect_ = window->candidateRect_;
    window->haveNormalRect_ = true;
  }
  return G_SOURCE_REMOVE;
}

gboolean CGtkSiteWindow::OnMapEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (!window->reapplyOnMap_) return FALSE;
  window->reapplyOnMap_ = false;
  Rect outer;
  if (window->maximised_ || window->minimised_ || !MeasureOuterRect(window->window_, outer)) {
    return FALSE;
  }
  // Now that the frame's size is known, give the window the outer size it was asked for.
  if (!SameRect(outer, window->wantedRect_)) {
    gtk_window_move(window->window_, window->wantedRect_.left, window->wantedRect_.top);
    window->ResizeClientFor(window->wantedRect_);
  }
  return FALSE;
}

void CGtkSiteWindow::OnWindowDestroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (!window->window_) return;
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(window->view_),
                                       window);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view_),
                                       window);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  g_signal_handlers_disconnect_by_data(window->window_, window);
  if (window->commitSource_) {
    g_source_remove(window->commitSource_);
    window->commitSource_ = 0;
  }
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->host_.unregisterPage) window->host_.unregisterPage(window->pageId_);
  window->dlg_->OnDestroyed();
  g_idle_add(FreeWindow, window);
}

// --- View events ---

void CGtkSiteWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->loadFailed_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  // A load that failed before any document arrived (refused, turned into a download, stopped)
  // leaves the previous document in place, which did not load again. Reporting it would
  // start the Wisplet's address again after a failed start, over and over.
  if (window->loadFailed_) {
    window->loadFailed_ = false;
    return;
  }
  window->dlg_->OnLoadFinished(ViewUri(view));
}

gboolean CGtkSiteWindow::OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*,
                                      gpointer self) {
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    static_cast<CGtkSiteWindow*>(self)->loadFailed_ = true;
  }
  return FALSE;  // WebKit shows its own error page for network errors
}

void CGtkSiteWindow::OnUriChanged(GObject* view, GParamSpec*, gpointer self) {
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnLocationChanged(ViewUri(WEBKIT_WEB_VIEW(view)));
}

void CGtkSiteWindow::OnTitleNotify(GObject* view, GParamSpec*, gpointer self) {
  // WebKit clears the title at the start of every navigation; only real titles are news.
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (!title || !*title) return;
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnTitleChanged(Utf8ToUtf16(title));
}

GtkWidget* CGtkSiteWindow::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::u16string address = uri ? Utf8ToUtf16(uri) : std::u16string();
  if (window->dlg_->OnNewWindow(address) != NewWindowAction::Popup) return nullptr;
  WebKitWebView* view = window->host_.context->CreateRelatedView(window->view_);
  CGtkSiteWindow* popup = Create(WindowKind::Popup, window->host_, view);
  return popup ? GTK_WIDGET(view) : nullptr;
}

void CGtkSiteWindow::OnReadyToShow(WebKitWebView* view, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (!window->window_) return;
  // The size the opener asked for (window.open's width and height) is the page's size; the
  // position it asked for is not used: the window stays centred.
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  if (geometry.width > 0 && geometry.height > 0) {
    const Decorations frame = LastDecorations();
    const Rect current = window->GetRect();
    window->SetRect(Rect{current.left, current.top,
                         current.left + geometry.width + frame.left + frame.right,
                         current.top + geometry.height + frame.top + frame.bottom});
    window->CenterInWorkArea();
  }
  window->Show(ShowCommand::Show);
  gtk_window_present(window->window_);
}

void CGtkSiteWindow::OnViewClose(WebKitWebView*, gpointer self) {
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnCloseRequested();
}

void CGtkSiteWindow::OnGeometryNotify(GObject* properties, GParamSpec*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  // Before a popup is shown its geometry is the opener's request, applied at ready-to-show.
  if (!window->shown_ || !window->window_) return;
  // WebKit moves and sizes nothing itself: resizeTo and moveTo both only set this geometry,
  // made of the window's current position and page size with the requested part replaced. A
  // size that differs from the page's current size is therefore a resize; a move keeps it.
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &geometry);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window->window_, &width, &height);
  if (geometry.width <= 0 || geometry.height <= 0) return;
  if (geometry.width == width && geometry.height == height) return;
  window->dlg_->OnResizeRequested(geometry.width, geometry.height);
}

void CGtkSiteWindow::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                     gpointer self) {
  ScriptError error;
  if (ReadScriptError(message, error))
    static_cast<CGtkSiteWindow*>(self)->dlg_->OnScriptError(error);
}

}  // namespace wisplets
