#include "linux/gtk/PageComforts.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace wisplets {
namespace {

// The mouse's thumb buttons, as X numbers them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

bool IsKey(guint keyval, std::initializer_list<guint> keys) {
  for (guint key : keys) {
    if (gdk_keyval_to_lower(keyval) == key) return true;
  }
  return false;
}

}  // namespace

CPageComforts::CPageComforts(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view,
                             std::u16string keyName)
    : window_(window), view_(view), keyName_(std::move(keyName)), findBar_(overlay, view) {
  webkit_web_view_set_zoom_level(view_, ReadWispletZoom(keyName_));
  // Before the view's own handlers, so that Ctrl+wheel zooms instead of scrolling.
  g_signal_connect(view_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnButtonPress), this);
}

CPageComforts::~CPageComforts() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool CPageComforts::OnKeyPress(const GdkEventKey& event) {
  const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  const guint key = event.keyval;
  // Ctrl+plus needs Shift on most layouts; Shift does not change what these keys mean.
  const bool ctrl = (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
  if (key == GDK_KEY_Escape && modifiers == 0 && findBar_.IsOpen()) {
    findBar_.Close();
    return true;
  }
  if (ctrl && IsKey(key, {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add})) {
    Zoom(ZoomStep::In);
    return true;
  }
  if (ctrl && IsKey(key, {GDK_KEY_minus, GDK_KEY_underscore, GDK_KEY_KP_Subtract})) {
    Zoom(ZoomStep::Out);
    return true;
  }
  if (ctrl && IsKey(key, {GDK_KEY_0, GDK_KEY_KP_0, GDK_KEY_KP_Insert})) {
    Zoom(ZoomStep::Reset);
    return true;
  }
  if (modifiers == GDK_CONTROL_MASK && IsKey(key, {GDK_KEY_f})) {
    findBar_.Open();
    return true;
  }
  if (modifiers == GDK_CONTROL_MASK && IsKey(key, {GDK_KEY_p})) {
    Print();
    return true;
  }
  if ((modifiers == 0 && key == GDK_KEY_F5) ||
      (modifiers == GDK_CONTROL_MASK && IsKey(key, {GDK_KEY_r}))) {
    webkit_web_view_reload(view_);
    return true;
  }
  if (modifiers == GDK_MOD1_MASK && (key == GDK_KEY_Left || key == GDK_KEY_KP_Left)) {
    if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
    return true;
  }
  if (modifiers == GDK_MOD1_MASK && (key == GDK_KEY_Right || key == GDK_KEY_KP_Right)) {
    if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
    return true;
  }
  return false;
}

void CPageComforts::Zoom(ZoomStep step) {
  const double factor = NextZoom(webkit_web_view_get_zoom_level(view_), step);
  webkit_web_view_set_zoom_level(view_, factor);
  // An unsaved Wisplet has no key to keep it under; its zoom lasts as long as its window.
  if (!keyName_.empty()) StoreWispletZoom(keyName_, factor);
}

void CPageComforts::Print() {
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  // The desktop's print dialog, modal to the window; WebKit prints in the background once the
  // user agrees, and keeps the operation alive until it is done.
  webkit_print_operation_run_dialog(operation, window_);
  g_object_unref(operation);
}

gboolean CPageComforts::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* comforts = static_cast<CPageComforts*>(self);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  double notches = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      notches = -1;
      break;
    case GDK_SCROLL_DOWN:
      notches = 1;
      break;
    case GDK_SCROLL_SMOOTH:
      comforts->wheelDelta_ += event->delta_y;
      notches = std::trunc(comforts->wheelDelta_);
      comforts->wheelDelta_ -= notches;
      break;
    default:
      return TRUE;
  }
  // Wheel away from the user (up) zooms in, as in every browser.
  for (; notches < 0; ++notches) comforts->Zoom(ZoomStep::In);
  for (; notches > 0; --notches) comforts->Zoom(ZoomStep::Out);
  return TRUE;
}

gboolean CPageComforts::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* comforts = static_cast<CPageComforts*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  WebKitWebView* view = comforts->view_;
  if (event->button == kBackButton) {
    if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    return TRUE;
  }
  if (event->button == kForwardButton) {
    if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
  }
  return FALSE;
}

}  // namespace wisplets
