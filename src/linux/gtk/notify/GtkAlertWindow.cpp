#include "linux/gtk/notify/GtkAlertWindow.h"

#include <algorithm>
#include <string>
#include <utility>

#include "linux/gtk/ScriptErrorHook.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char kBlankPage[] = "about:blank";
// A popup whose web process stops answering this long (a page script that loops) is ended,
// process and all: it can never slide away on its own any more.
constexpr guint kUnresponsiveLimitMs = 5000;
// The colour key's second look at the fully shown page.
constexpr guint kLaterSnapshotMs = 500;

// The page's text as a GVariant string: valid UTF-8 without NUL characters.
GVariant* ScriptText(const std::u16string& text) {
  std::string utf8 = Utf16ToUtf8(text);
  for (char& c : utf8) {
    if (c == '\0') c = ' ';
  }
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    GVariant* value = g_variant_new_take_string(valid);
    return value;
  }
  return g_variant_new_string(utf8.c_str());
}

void LogScriptFailure(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    // The page's content may be quoted in the message; only the kind of failure is logged.
    Log(LogLevel::Debug, "a notification popup's content could not be written (%s %d)",
        g_quark_to_string(error->domain), error->code);
    g_error_free(error);
  }
}

void LogStatementFailure(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    if (!g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
      Log(LogLevel::Warning, "the notification popup's SSB statement failed: %s", error->message);
    }
    g_error_free(error);
  }
}

GdkMonitor* PrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without RandR's primary output (Xvfb, some desktops) the first monitor is the primary one.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

}  // namespace

CGtkAlertWindow::CGtkAlertWindow(const AlertWindowHost& host, const AlertRequest& request,
                                 std::shared_ptr<IAlertOwner> owner)
    : host_(host),
      dlg_(*this, *this, request, std::move(owner)),
      self_(std::make_shared<CGtkAlertWindow*>(this)) {
  // Override-redirect: no frame, no taskbar or pager entry, never given the focus, and above
  // the managed windows, the way notification daemons show their bubbles.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP));
  gtk_window_set_title(window_, "Wisplets notification");
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_accept_focus(window_, FALSE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_resizable(window_, TRUE);
  view_ = host_.createView ? host_.createView() : nullptr;
  if (view_) {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    pageId_ = webkit_web_view_get_page_id(view_);
    // Registered before the blank page loads, so that its first document already gets the
    // popup's interface.
    if (host_.registerPage) host_.registerPage(pageId_, &dlg_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "notify::page-id", G_CALLBACK(OnPageIdNotify), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveNotify),
                     this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    g_signal_connect(webkit_web_view_get_user_content_manager(view_), kScriptErrorSignal,
                     G_CALLBACK(OnScriptMessage), this);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroyed), this);
}

CGtkAlertWindow::~CGtkAlertWindow() {
  Destroy();
  for (guint* source : {&slideTimer_, &holdTimer_, &unresponsiveTimer_}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
}

void CGtkAlertWindow::Start() {
  if (!view_) {
    Log(LogLevel::Warning, "a notification popup got no web view");
    Destroy();
    return;
  }
  dlg_.Initialize();
}

// --- IAlertWindow ---

Rect CGtkAlertWindow::WorkArea() const {
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* monitor = PrimaryMonitor()) gdk_monitor_get_workarea(monitor, &area);
  return Rect{area.x, area.y, area.x + area.width, area.y + area.height};
}

std::optional<Point> CGtkAlertWindow::PointerPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  Point point;
  gdk_device_get_position(pointer, nullptr, &point.x, &point.y);
  return point;
}

Rect CGtkAlertWindow::WindowRect() const {
  // Nobody moves an override-redirect window but its owner: it is where it was put.
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return Rect{};
  return shown_;
}

void CGtkAlertWindow::SetFullSize(int32_t width, int32_t height) {
  fullWidth_ = width;
  fullHeight_ = height;
  if (!window_) return;
  // Hidden and out of sight until the first slide step; X11 has no empty windows.
  gtk_window_move(window_, 10000, 10000);
  gtk_window_resize(window_, std::max(width, 1), std::max(height, 1));
}

void CGtkAlertWindow::SetColorKey(uint32_t colorKey) {
  colorKey_ = colorKey;
}

void CGtkAlertWindow::LoadBlank() {
  if (view_) webkit_web_view_load_uri(view_, kBlankPage);
}

bool CGtkAlertWindow::WriteDocument(const std::u16string& html, const std::u16string& statement) {
  if (!view_) return false;
  // The content goes in as an argument, not spliced into script text, so that nothing in it
  // can break out of the call. The document is left open, as a written page always was.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "content", ScriptText(html));
  webkit_web_view_call_async_javascript_function(view_, "document.write(content);", -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, LogScriptFailure, nullptr);
  // A statement of its own, in the page's global scope, so that `SSB` becomes a global; it
  // runs after the content's own scripts, which see it only from handlers and timers.
  const std::string utf8 = Utf16ToUtf8(statement);
  webkit_web_view_evaluate_javascript(view_, utf8.data(), static_cast<gssize>(utf8.size()), nullptr,
                                      nullptr, nullptr, LogStatementFailure, nullptr);
  return true;
}

void CGtkAlertWindow::ShowPart(const Rect& visible) {
  if (!window_) return;
  shown_ = visible;
  const int32_t width = visible.right - visible.left;
  const int32_t height = visible.bottom - visible.top;
  if (width <= 0 || height <= 0) {
    // Nothing of it is out: X11 windows cannot be empty, so it is hidden instead.
    gtk_widget_hide(GTK_WIDGET(window_));
    shown_ = Rect{};
    return;
  }
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool mapped = gtk_widget_get_mapped(GTK_WIDGET(window_)) && gdkWindow;
  // Both edges in one X request first, so that nobody ever sees the new top edge with the old
  // height (the bottom edge would jump); GTK is told afterwards, which asks for nothing new.
  if (mapped) gdk_window_move_resize(gdkWindow, visible.left, visible.top, width, height);
  gtk_window_move(window_, visible.left, visible.top);
  gtk_window_resize(window_, width, height);
  if (!mapped) gtk_widget_show(GTK_WIDGET(window_));
  if (colorKey_ && height == fullHeight_ && !snapshotPending_) {
    TakeColorKeySnapshot();
    // Once more a little later, for content that was still being laid out or loading.
    if (!laterSnapshotTaken_) {
      laterSnapshotTaken_ = true;
      auto* later = new std::weak_ptr<CGtkAlertWindow*>(self_);
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, kLaterSnapshotMs,
          [](gpointer data) -> gboolean {
            const auto window = static_cast<std::weak_ptr<CGtkAlertWindow*>*>(data)->lock();
            if (window && *window && !(*window)->snapshotPending_)
              (*window)->TakeColorKeySnapshot();
            return G_SOURCE_REMOVE;
          },
          later, [](gpointer data) { delete static_cast<std::weak_ptr<CGtkAlertWindow*>*>(data); });
    }
  }
}

void CGtkAlertWindow::ShowAboveWithoutFocus() {
  if (!window_ || shown_.bottom == shown_.top) return;
  gtk_widget_show(GTK_WIDGET(window_));
  if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gdk_window_raise(gdkWindow);
  }
}

void CGtkAlertWindow::Destroy() {
  // The "destroy" handler tells the logic and the host; the object is freed later.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// --- IAlertClock ---

uint32_t CGtkAlertWindow::TickCount() const {
  return static_cast<uint32_t>(g_get_monotonic_time() / 1000);
}

guint& CGtkAlertWindow::TimerSource(AlertTimer timer) {
  return timer == AlertTimer::Slide ? slideTimer_ : holdTimer_;
}

void CGtkAlertWindow::StartTimer(AlertTimer timer, uint32_t intervalMs) {
  StopTimer(timer);
  if (!window_) return;
  TimerSource(timer) =
      g_timeout_add(intervalMs, timer == AlertTimer::Slide ? OnSlideTimer : OnHoldTimer, this);
}

void CGtkAlertWindow::StopTimer(AlertTimer timer) {
  guint& source = TimerSource(timer);
  if (source != 0) g_source_remove(source);
  source = 0;
}

gboolean CGtkAlertWindow::OnSlideTimer(gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  const guint current = g_source_get_id(g_main_current_source());
  window->dlg_.OnTimer(AlertTimer::Slide);
  // The logic may have stopped or restarted the timer; this source then is no longer it.
  if (window->slideTimer_ == current) return G_SOURCE_CONTINUE;
  return G_SOURCE_REMOVE;
}

gboolean CGtkAlertWindow::OnHoldTimer(gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  const guint current = g_source_get_id(g_main_current_source());
  window->dlg_.OnTimer(AlertTimer::Hold);
  if (window->holdTimer_ == current) return G_SOURCE_CONTINUE;
  return G_SOURCE_REMOVE;
}

// --- View events ---

void CGtkAlertWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<CGtkAlertWindow*>(self)->dlg_.OnDocumentComplete(uri ? Utf8ToUtf16(uri)
                                                                   : std::u16string());
}

// Nothing in a popup opens another window: links with a target and window.open do nothing.
GtkWidget* CGtkAlertWindow::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean CGtkAlertWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window->host_.openLink) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !window->host_.openLink(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A popup has no context menu.
gboolean CGtkAlertWindow::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                        WebKitHitTestResult*, gpointer) {
  return TRUE;
}

void CGtkAlertWindow::OnPageIdNotify(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  if (!window->view_) return;
  const uint64_t pageId = webkit_web_view_get_page_id(window->view_);
  if (pageId == window->pageId_) return;
  if (window->host_.unregisterPage) window->host_.unregisterPage(window->pageId_);
  window->pageId_ = pageId;
  if (window->host_.registerPage) window->host_.registerPage(pageId, &window->dlg_);
}

void CGtkAlertWindow::OnResponsiveNotify(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  if (!window->view_) return;
  if (webkit_web_view_get_is_web_process_responsive(window->view_)) {
    if (window->unresponsiveTimer_ != 0) g_source_remove(window->unresponsiveTimer_);
    window->unresponsiveTimer_ = 0;
  } else if (window->unresponsiveTimer_ == 0) {
    window->unresponsiveTimer_ = g_timeout_add(kUnresponsiveLimitMs, OnUnresponsiveTimeout, self);
  }
}

gboolean CGtkAlertWindow::OnUnresponsiveTimeout(gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  window->unresponsiveTimer_ = 0;
  if (window->view_ && !webkit_web_view_get_is_web_process_responsive(window->view_)) {
    Log(LogLevel::Info, "a notification popup's page stopped answering; it is closed");
    webkit_web_view_terminate_web_process(window->view_);
    window->dlg_.OnCloseRequested();
  }
  return G_SOURCE_REMOVE;
}

void CGtkAlertWindow::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                             gpointer self) {
  // A popup without its page has nothing left to show.
  static_cast<CGtkAlertWindow*>(self)->dlg_.OnCloseRequested();
}

void CGtkAlertWindow::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                      gpointer self) {
  ScriptError error;
  if (ReadScriptError(message, error))
    static_cast<CGtkAlertWindow*>(self)->dlg_.OnScriptError(error);
}

void CGtkAlertWindow::OnWindowDestroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<CGtkAlertWindow*>(self);
  if (!window->window_) return;
  if (window->view_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view_),
                                         window);
    g_signal_handlers_disconnect_by_data(window->view_, window);
  }
  g_signal_handlers_disconnect_by_data(window->window_, window);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->StopTimer(AlertTimer::Slide);
  window->StopTimer(AlertTimer::Hold);
  if (window->unresponsiveTimer_ != 0) g_source_remove(window->unresponsiveTimer_);
  window->unresponsiveTimer_ = 0;
  if (window->host_.unregisterPage) window->host_.unregisterPage(window->pageId_);
  window->dlg_.OnDestroyed();
  if (window->host_.released) window->host_.released(window);
}

// --- Colour key ---

struct SnapshotRequest {
  std::weak_ptr<CGtkAlertWindow*> window;
};

void CGtkAlertWindow::TakeColorKeySnapshot() {
  if (!view_) return;
  snapshotPending_ = true;
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, OnSnapshot, new SnapshotRequest{self_});
}

void CGtkAlertWindow::OnSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  GError* error = nullptr;
  cairo_surface_t* snapshot =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    Log(LogLevel::Debug, "no snapshot for a notification popup's colour key: %s", error->message);
    g_error_free(error);
  }
  const std::shared_ptr<CGtkAlertWindow*> window = request->window.lock();
  if (window && *window) {
    (*window)->snapshotPending_ = false;
    if (snapshot) (*window)->ApplyColorKeyMask(snapshot);
  }
  if (snapshot) cairo_surface_destroy(snapshot);
}

void CGtkAlertWindow::ApplyColorKeyMask(cairo_surface_t* snapshot) {
  if (!window_ || !colorKey_) return;
  cairo_surface_flush(snapshot);
  if (cairo_surface_get_type(snapshot) != CAIRO_SURFACE_TYPE_IMAGE) return;
  const cairo_format_t format = cairo_image_surface_get_format(snapshot);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return;
  const int width = cairo_image_surface_get_width(snapshot);
  const int height = cairo_image_surface_get_height(snapshot);
  const int stride = cairo_image_surface_get_stride(snapshot);
  const unsigned char* pixels = cairo_image_surface_get_data(snapshot);
  if (!pixels || width <= 0 || height <= 0) return;
  // The key is red + green * 256 + blue * 65536; cairo's pixels are 0xAARRGGBB words.
  const uint32_t key = *colorKey_;
  const uint32_t keyPixel = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  // An A1 mask of the whole popup with every pixel of the key colour cleared, which GDK turns
  // into a region. What the snapshot does not cover (a view that was not yet laid out at the
  // full size) stays shown.
  const int maskWidth = std::max(width, fullWidth_);
  const int maskHeight = std::max(height, fullHeight_);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, maskWidth, maskHeight);
  const int maskStride = cairo_image_surface_get_stride(mask);
  cairo_surface_flush(mask);
  unsigned char* bits = cairo_image_surface_get_data(mask);
  // A1 keeps pixels in native-endian 32-bit words, the first pixel in the lowest bit on
  // little-endian machines.
  const auto bit = [](int x) {
    return G_BYTE_ORDER == G_LITTLE_ENDIAN ? 1u << (x % 32) : 1u << (31 - x % 32);
  };
  for (int y = 0; y < maskHeight; ++y) {
    auto* maskRow = reinterpret_cast<uint32_t*>(bits + y * maskStride);
    const auto* row = y < height ? reinterpret_cast<const uint32_t*>(pixels + y * stride) : nullptr;
    for (int x = 0; x < maskWidth; ++x) {
      if (row && x < width && (row[x] & 0xFFFFFF) == keyPixel) continue;
      maskRow[x / 32] |= bit(x);
    }
  }
  cairo_surface_mark_dirty(mask);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
  gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), region);
  cairo_region_destroy(region);
  cairo_surface_destroy(mask);
}

}  // namespace wisplets
