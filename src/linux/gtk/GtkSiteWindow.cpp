#include "linux/gtk/GtkSiteWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ServerModule.h"
#include "linux/gtk/FrameGeometry.h"
#include "linux/gtk/PixbufIconDecoder.h"
#include "linux/gtk/ScriptErrorHook.h"
#include "linux/gtk/SessionCookieKeeper.h"
#include "linux/gtk/SiteWindowSet.h"
#include "linux/gtk/WebContext.h"
#include "linux/gtk/download/DownloadTracker.h"
#include "model/IconCache.h"
#include "model/Utf.h"
#include "model/WispletStorage.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Registration.h"
#include "platform/Services.h"
#include "window/WindowGeometry.h"

namespace wisplets {
namespace {

std::u16string ViewUri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? Utf8ToUtf16(uri) : std::u16string();
}

CFrameStateTracker::Time Now() {
  return CFrameStateTracker::Time(g_get_monotonic_time());
}

// A statement under way: who wrote it, and what runs once it is done.
struct Evaluation {
  ScriptSource source;
  std::function<void()> done;
};

void LogEvaluationFailure(ScriptSource source, const GError* error) {
  // The statement ran; only its last value could not come back, and nobody reads that.
  if (g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
    return;
  }
  // The message may quote the page's own script, so only the program's statements, whose
  // text is the program's, have it logged.
  if (source == ScriptSource::Program) {
    Log(LogLevel::Warning, "a statement of the program failed in the page: %s", error->message);
  } else {
    Log(LogLevel::Debug, "a statement of the page failed (%s %d)", g_quark_to_string(error->domain),
        error->code);
  }
}

void EvaluationDone(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    LogEvaluationFailure(evaluation->source, error);
    g_error_free(error);
  }
  if (evaluation->done) evaluation->done();
}

}  // namespace

CGtkSiteWindow* CGtkSiteWindow::Create(WindowKind kind, const SiteWindowHost& host,
                                       const WindowEnvironment& environment, WebKitWebView* view) {
  if (!host.context || !host.windows) return nullptr;
  if (!view) view = host.context->CreateView();
  CGtkSiteWindow* window = host.windows->Add(
      std::unique_ptr<CGtkSiteWindow>(new CGtkSiteWindow(kind, host, environment, view)));
  window->dlg_->Initialize();
  // After the logic's initialisation, which tells whose Wisplet the window is.
  if (window->window_)
    window->comforts_ = std::make_unique<CPageComforts>(window->window_, window->overlay_, view,
                                                        window->dlg_->info().keyName);
  window->TakeWispletClass();
  window->SyncLauncher();
  return window;
}

void CGtkSiteWindow::TakeWispletClass() {
  const std::u16string& keyName = dlg_->info().keyName;
  if (!window_ || keyName.empty() || gtk_widget_get_realized(GTK_WIDGET(window_))) return;
  // Taskbars group windows by their class and find the launcher whose StartupWMClass names
  // it: every window of a Wisplet carries the Wisplet's own. GTK 3 offers no other way to set
  // the class of one window before it is realised.
  const std::string windowClass = Utf16ToUtf8(WispletWindowClass(keyName));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(window_, windowClass.c_str(), windowClass.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void CGtkSiteWindow::SyncLauncher() {
  // Only the main window speaks for the Wisplet: a popup never renames it.
  if (kind_ != WindowKind::Main || !window_) return;
  IRegistration* registration = CurrentServices().registration;
  const CWispletInfo& info = dlg_->info();
  if (!registration || info.keyName.empty()) return;
  WispletLauncher launcher;
  launcher.keyName = info.keyName;
  launcher.name = info.name;
  launcher.address = dlg_->environment().address;
  const std::u16string icon = GetIconCachePath(info.keyName);
  if (!icon.empty() && platform::PathExists(icon)) launcher.iconPath = icon;
  const std::u16string state = launcher.name + u'\n' + launcher.address + u'\n' + launcher.iconPath;
  if (state == launcherState_) return;
  if (registration->InstallWispletLauncher(launcher)) launcherState_ = state;
}

CGtkSiteWindow::CGtkSiteWindow(WindowKind kind, const SiteWindowHost& host,
                               const WindowEnvironment& environment, WebKitWebView* view)
    : kind_(kind), host_(host), view_(view) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, "Wisplets");
  gtk_window_set_default_size(window_, kDefaultClientSize.width, kDefaultClientSize.height);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_icon_name(window_, "wisplets");
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(overlay_));
  pageId_ = webkit_web_view_get_page_id(view_);
  // Every window gets a factory of its own, so that a popup, which inherits its opener's
  // environment, never reaches its opener's window through it.
  WindowEnvironment own = environment;
  own.trays = &trays_;
  dlg_ = std::make_unique<CMainDlg>(kind, *this, *this, own);
  if (host_.registerPage) host_.registerPage(pageId_, PageGate());
  ConnectSignals();
}

CGtkSiteWindow::~CGtkSiteWindow() {
  Destroy();
}

IBrowserGate2* CGtkSiteWindow::PageGate() {
  if (dlg_->environment().pageInterface == PageInterfaceOffer::Withheld) return nullptr;
  return &dlg_->pageInterface();
}

void CGtkSiteWindow::ConnectSignals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapEvent), this);
  // However the window comes back (Show, Restore, the tray's BringToFront), a sleeping page
  // loads again.
  g_signal_connect_swapped(window_, "show",
                           G_CALLBACK(+[](CGtkSiteWindow* window) { window->WakePage(); }), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroyed), this);

  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUriChanged), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleNotify), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(OnReadyToShow), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "notify::page-id", G_CALLBACK(OnPageIdNotify), this);
  g_signal_connect(webkit_web_view_get_window_properties(view_), "notify::geometry",
                   G_CALLBACK(OnGeometryNotify), this);
  g_signal_connect(webkit_web_view_get_user_content_manager(view_), kScriptErrorSignal,
                   G_CALLBACK(OnScriptMessage), this);
  drops_ = std::make_unique<CDropHandler>(view_, [this](std::vector<std::u16string> paths) {
    if (dlg_) dlg_->OnFilesDropped(std::move(paths));
  });
  DownloadSinks sinks;
  sinks.alerts = dlg_->environment().alerts;
  // While downloads run the tooltip shows how far they are; then the window's title again.
  sinks.progress = [this](const std::u16string& text) {
    if (!dlg_ || !window_) return;
    const char* title = gtk_window_get_title(window_);
    dlg_->tray().SetTooltipText(!text.empty() ? CutTooltip(text) : Utf8ToUtf16(title ? title : ""));
  };
  downloads_ = std::make_shared<CDownloadTracker>(std::move(sinks));
  AttachDownloads(view_, downloads_);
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
      StartSleepTimer();
      break;
    // A mapped window takes its new state when the window manager reports it, so that the
    // logic is told before (OnBeforeMinimiseOrMaximise) with the state still the old one.
    case ShowCommand::Minimize:
      frameState_.OnMinimiseAsked(mapping());
      gtk_window_iconify(window_);
      break;
    case ShowCommand::Maximize:
      frameState_.OnMaximiseAsked(mapping());
      gtk_window_deiconify(window_);
      gtk_window_maximize(window_);
      break;
    case ShowCommand::Restore:
      switch (frameState_.OnRestoreAsked()) {
        case CFrameStateTracker::RestoreStep::Deiconify:
          gtk_window_deiconify(window_);
          break;
        case CFrameStateTracker::RestoreStep::Unmaximize:
          gtk_window_unmaximize(window_);
          break;
        case CFrameStateTracker::RestoreStep::None:
          break;
      }
      shown_ = true;
      gtk_widget_show(GTK_WIDGET(window_));
      break;
  }
}

void CGtkSiteWindow::StartSleepTimer() {
  if (kind_ != WindowKind::Main || !view_) return;
  const CPageSleep::Time now(g_get_monotonic_time());
  const std::optional<CPageSleep::Time> when =
      sleep_.OnHidden(now, StoredSleepDelay(dlg_->info().keyName));
  if (!when) return;
  if (sleepTimer_ != 0) g_source_remove(sleepTimer_);
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(*when - now).count();
  sleepTimer_ = g_timeout_add(static_cast<guint>(std::max<int64_t>(ms, 0) + 1), OnSleepTimer, this);
}

gboolean CGtkSiteWindow::OnSleepTimer(gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  window->sleepTimer_ = 0;
  if (!window->view_ || window->IsVisible()) return G_SOURCE_REMOVE;
  // A popup shares its opener's web process: ending it would blank the popup's page too.
  if (window->host_.windows && window->host_.windows->OpenWindowCount() > 1) {
    window->StartSleepTimer();
    return G_SOURCE_REMOVE;
  }
  if (window->sleep_.OnTimer(CPageSleep::Time(g_get_monotonic_time()))) {
    Log(LogLevel::Info, "A hidden Wisplet's page sleeps: its web process ends until it is shown");
    webkit_web_view_terminate_web_process(window->view_);
  }
  return G_SOURCE_REMOVE;
}

void CGtkSiteWindow::WakePage() {
  if (sleepTimer_ != 0) {
    g_source_remove(sleepTimer_);
    sleepTimer_ = 0;
  }
  if (sleep_.OnShown() == WakeStep::Reload && view_) {
    Log(LogLevel::Info, "A sleeping Wisplet is shown: its page loads again");
    webkit_web_view_reload(view_);
  }
}

bool CGtkSiteWindow::IsMinimised() const {
  return frameState_.minimised();
}

bool CGtkSiteWindow::IsMaximised() const {
  return frameState_.maximised();
}

bool CGtkSiteWindow::IsVisible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

CFrameStateTracker::Mapping CGtkSiteWindow::mapping() const {
  return window_ && gtk_widget_get_mapped(GTK_WIDGET(window_))
             ? CFrameStateTracker::Mapping::Mapped
             : CFrameStateTracker::Mapping::Unmapped;
}

Rect CGtkSiteWindow::GetRect() const {
  if (const std::optional<Rect> known = frameState_.RectBeforeMeasuring(Now())) return *known;
  Rect outer;
  if (window_ && MeasureOuterRect(window_, outer)) return outer;
  if (frameState_.wantedRect()) return *frameState_.wantedRect();
  int x = 0;
  int y = 0;
  Size client = kDefaultClientSize;
  if (window_) {
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &client.width, &client.height);
  }
  return OuterRectFor(x, y, client, LastDecorations());
}

void CGtkSiteWindow::SetRect(const Rect& rect) {
  if (!window_) return;
  frameState_.OnRectAsked(rect, mapping(), Now());
  // With the default (north-west) gravity the position is that of the frame's corner.
  gtk_window_move(window_, rect.left, rect.top);
  ResizeClientFor(rect);
}

void CGtkSiteWindow::ResizeClientFor(const Rect& outer) {
  const Size client = ClientSizeFor(outer, LastDecorations());
  gtk_window_resize(window_, client.width, client.height);
}

void CGtkSiteWindow::CenterInWorkArea() {
  if (!window_) return;
  const Rect outer = GetRect();
  SetRect(CenteredIn(outer, WorkAreaFor(outer)));
}

bool CGtkSiteWindow::IntersectsAnyMonitor(const Rect& rect) const {
  return RectOnAnyMonitor(rect);
}

void CGtkSiteWindow::SetTitle(const std::u16string& title) {
  if (window_) gtk_window_set_title(window_, Utf16ToUtf8(title).c_str());
}

void CGtkSiteWindow::BringToFront() {
  if (!window_) return;
  if (frameState_.OnRaiseAsked() == CFrameStateTracker::RestoreStep::Deiconify) {
    gtk_window_deiconify(window_);
  }
  shown_ = true;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void CGtkSiteWindow::SetIcon(IconSlot slot, const IconImage& icon) {
  (slot == IconSlot::Small ? smallIcon_ : bigIcon_) = icon;
  ApplyIcons();
  // The icon comes from the icon cache file, which the launcher shows too.
  SyncLauncher();
}

void CGtkSiteWindow::ApplyIcons() {
  if (!window_) return;
  // The window manager picks the size it needs from the list (_NET_WM_ICON holds them all).
  GList* icons = nullptr;
  GdkPixbuf* small = PixbufOf(smallIcon_);
  GdkPixbuf* big = PixbufOf(bigIcon_);
  if (small) icons = g_list_append(icons, small);
  if (big && big != small) icons = g_list_append(icons, big);
  // An empty list leaves the named icon the window was made with.
  gtk_window_set_icon_list(window_, icons);
  g_list_free(icons);
}

void CGtkSiteWindow::SetStartupId(const std::string& startupId) {
  if (window_ && !startupId.empty()) gtk_window_set_startup_id(window_, startupId.c_str());
}

void CGtkSiteWindow::Destroy() {
  // The "destroy" handler tells the logic; the object itself is freed later, outside the
  // logic's own call that asked for this.
  if (!window_) return;
  KeepSessionCookies();
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void CGtkSiteWindow::KeepSessionCookies() {
  if (kind_ != WindowKind::Main || !host_.context) return;
  const std::string& file = host_.context->sessionCookieFile();
  if (file.empty() || !KeepsSessionCookies(dlg_->info().keyName)) return;
  // The process waits for the file: the module stays locked until it is written, and when
  // that lock is the last one the process ends at once, as it would have without it.
  IModuleLock* lock = dlg_->environment().moduleLock;
  if (lock) lock->Lock();
  SaveSessionCookies(host_.context->get(), file, [lock] {
    if (!lock) return;
    if (lock->LockCount() == 1) lock->EndWithoutDelay();
    lock->Unlock();
  });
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

void CGtkSiteWindow::LoadAddress(const std::u16string& address) {
  if (view_) webkit_web_view_load_uri(view_, Utf16ToUtf8(address).c_str());
}

void CGtkSiteWindow::RunScript(const std::u16string& statement, ScriptSource source,
                               std::function<void()> done) {
  if (!view_) {
    if (done) done();
    return;
  }
  const std::string utf8 = Utf16ToUtf8(statement);
  // The main world and no source address: errors then read as the page's own, with their
  // details, in the script error log.
  webkit_web_view_evaluate_javascript(view_, utf8.data(), static_cast<gssize>(utf8.size()), nullptr,
                                      nullptr, nullptr, EvaluationDone,
                                      new Evaluation{source, std::move(done)});
}

void CGtkSiteWindow::TryClose() {
  // The page's beforeunload handler may ask the user (WebKit's own confirmation dialog); the
  // view emits "close" when the page agrees.
  if (view_) webkit_web_view_try_close(view_);
}

void CGtkSiteWindow::ShowMessagePage(const std::u16string& html, const std::u16string& address) {
  if (!view_) return;
  // The page takes `address` as its own, so that a link to it loads the page afresh and a
  // reload asks for it, while nothing is loaded from there for the message itself.
  webkit_web_view_load_alternate_html(view_, Utf16ToUtf8(html).c_str(),
                                      Utf16ToUtf8(address).c_str(), nullptr);
}

// --- Window events ---

gboolean CGtkSiteWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnCommand(kCmdCancel);
  return TRUE;
}

gboolean CGtkSiteWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // F10 and Shift+F10 open the window menu (GNOME's key for a program's menu): the way to it
  // where no tray shows the icon. Popups have no menu of their own; their pages keep the key.
  if (event->keyval == GDK_KEY_F10 && (modifiers == 0 || modifiers == GDK_SHIFT_MASK) &&
      window->kind_ == WindowKind::Main) {
    window->dlg_->OnMenuKey();
    return TRUE;
  }
  if (window->comforts_ && window->comforts_->OnKeyPress(*event)) return TRUE;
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
  CFrameStateTracker::State reported;
  reported.minimised = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  reported.maximised = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const CFrameStateTracker::StateChange change = window->frameState_.OnStateReported(
      reported, Now(), [window] { window->dlg_->OnBeforeMinimiseOrMaximise(); });
  if (change == CFrameStateTracker::StateChange::BecameMinimised && window->window_) {
    window->dlg_->OnMinimised();
  }
  return FALSE;
}

gboolean CGtkSiteWindow::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  Rect outer;
  if (MeasureOuterRect(window->window_, outer)) window->frameState_.OnConfigured(outer, Now());
  return FALSE;
}

gboolean CGtkSiteWindow::OnMapEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  Rect outer;
  std::optional<Rect> measured;
  if (MeasureOuterRect(window->window_, outer)) measured = outer;
  // Now that the frame's size is known, give the window the outer size it was asked for.
  if (const std::optional<Rect> again = window->frameState_.OnMapped(measured)) {
    gtk_window_move(window->window_, again->left, again->top);
    window->ResizeClientFor(*again);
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
  window->drops_.reset();
  if (window->downloads_) window->downloads_->Detach();
  window->comforts_.reset();
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->popupWaiting_ = false;
  if (window->sleepTimer_ != 0) {
    g_source_remove(window->sleepTimer_);
    window->sleepTimer_ = 0;
  }
  if (window->showPopupTimer_ != 0) {
    g_source_remove(window->showPopupTimer_);
    window->showPopupTimer_ = 0;
  }
  if (window->host_.unregisterPage) window->host_.unregisterPage(window->pageId_);
  window->dlg_->OnDestroyed();
  window->host_.windows->Release(window);
}

// --- View events ---

void CGtkSiteWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->loadFailed_ = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->committed_ = true;
    if (window->popupWaiting_) window->ShowPopupNow();
  }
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
  auto* window = static_cast<CGtkSiteWindow*>(self);
  window->dlg_->OnTitleChanged(Utf8ToUtf16(title));
  window->SyncLauncher();
}

GtkWidget* CGtkSiteWindow::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::u16string address = uri ? Utf8ToUtf16(uri) : std::u16string();
  const NewWindowAction where = window->dlg_->OnNewWindow(address);
  if (where == NewWindowAction::External) return nullptr;
  WindowEnvironment environment = window->dlg_->environment();
  if (where == NewWindowAction::InsidePopup)
    environment.pageInterface = PageInterfaceOffer::Withheld;
  WebKitWebView* view = window->host_.context->CreateRelatedView(window->view_);
  CGtkSiteWindow* popup = Create(WindowKind::Popup, window->host_, environment, view);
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
    const Rect current = window->GetRect();
    window->SetRect(OuterRectFor(current.left, current.top, Size{geometry.width, geometry.height},
                                 LastDecorations()));
    window->CenterInWorkArea();
  }
  window->ShowPopupWhenCommitted();
}

// WebKit's first drawing of a view whose page has not committed yet blocks this thread while
// it waits for the web process, up to half a second, and the web process cannot answer while a
// page's script waits for this thread in a call of the page interface: every popup shown at
// once cost that wait, and a page that opened one popup after another spent its time waiting
// or hung. So a popup is shown once its first page has committed, or after a short time at the
// latest for a page that never commits (a blank popup its opener writes into).
void CGtkSiteWindow::ShowPopupWhenCommitted() {
  constexpr guint kShowAtTheLatestMs = 250;
  if (committed_) {
    ShowPopupNow();
    return;
  }
  popupWaiting_ = true;
  if (showPopupTimer_ == 0)
    showPopupTimer_ = g_timeout_add(kShowAtTheLatestMs, OnShowPopupTimeout, this);
}

gboolean CGtkSiteWindow::OnShowPopupTimeout(gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  window->showPopupTimer_ = 0;
  if (window->popupWaiting_) window->ShowPopupNow();
  return G_SOURCE_REMOVE;
}

void CGtkSiteWindow::ShowPopupNow() {
  popupWaiting_ = false;
  if (showPopupTimer_ != 0) {
    g_source_remove(showPopupTimer_);
    showPopupTimer_ = 0;
  }
  if (!window_) return;
  Show(ShowCommand::Show);
  gtk_window_present(window_);
}

void CGtkSiteWindow::OnViewClose(WebKitWebView*, gpointer self) {
  static_cast<CGtkSiteWindow*>(self)->dlg_->OnCloseRequested();
}

void CGtkSiteWindow::OnGeometryNotify(GObject* properties, GParamSpec*, gpointer self) {
  auto* window = static_cast<CGtkSiteWindow*>(self);
  // Before a popup is shown its geometry is the opener's request, applied at ready-to-show.
  if (!window->shown_ || !window->window_) return;
  // WebKit moves and sizes nothing itself: resizeTo and moveTo both only set this geometry,
  // made of the window's position and page size as they were when the page asked, with the
  // requested part replaced; and it reports a geometry only when it differs from the last one.
  // So a size other than the page's current size is a resize. A request that keeps the page's
  // size is a move when it changes the position, and a resize to the current size (which
  // still gives the window that outer size and centres it) when it keeps the position too.
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &geometry);
  if (geometry.width <= 0 || geometry.height <= 0) return;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  gtk_window_get_size(window->window_, &width, &height);
  gtk_window_get_position(window->window_, &x, &y);
  const bool sameSize = geometry.width == width && geometry.height == height;
  const bool samePosition = geometry.x == x && geometry.y == y;
  if (sameSize && !samePosition) return;  // moveTo: windows stay where they are
  window->dlg_->OnResizeRequested(geometry.width, geometry.height);
}

void CGtkSiteWindow::OnWebProcessTerminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  // The program ends web processes itself only when it closes their views.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (!window->window_) return;
  window->dlg_->OnPageProcessGone(CPageRecovery::Time(g_get_monotonic_time()));
}

void CGtkSiteWindow::OnPageIdNotify(GObject*, GParamSpec*, gpointer self) {
  // A new web process (after one ended, or for a page of another site) may give the view's
  // page another id: the page interface must know the window by the id its pages now call
  // with.
  auto* window = static_cast<CGtkSiteWindow*>(self);
  if (!window->view_) return;
  const uint64_t pageId = webkit_web_view_get_page_id(window->view_);
  if (pageId == window->pageId_) return;
  if (window->host_.unregisterPage) window->host_.unregisterPage(window->pageId_);
  window->pageId_ = pageId;
  if (window->host_.registerPage) window->host_.registerPage(pageId, window->PageGate());
}

void CGtkSiteWindow::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                     gpointer self) {
  ScriptError error;
  if (ReadScriptError(message, error))
    static_cast<CGtkSiteWindow*>(self)->dlg_->OnScriptError(error);
}

}  // namespace wisplets
