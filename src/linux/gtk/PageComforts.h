// What a browser's user expects of a window without browser chrome: zoom (Ctrl+plus, Ctrl+minus,
// Ctrl+0, Ctrl+wheel) remembered per Wisplet, the find bar (Ctrl+F), printing (Ctrl+P), back and
// forward (Alt+Left, Alt+Right, the mouse's back and forward buttons) and reloading (F5, Ctrl+R).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "linux/gtk/FindBar.h"
#include "model/PageZoom.h"

namespace wisplets {

class CPageComforts {
 public:
  // `overlay` shows `view` in `window`; the find bar goes over it. `keyName` names the Wisplet
  // whose zoom the view takes and keeps (empty: an unsaved one, whose zoom is not kept).
  CPageComforts(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view,
                std::u16string keyName);
  ~CPageComforts();
  CPageComforts(const CPageComforts&) = delete;
  CPageComforts& operator=(const CPageComforts&) = delete;

  // The window's key press, before the page sees it; true when it was one of these keys. Escape
  // counts only while the find bar is open (it closes the bar), so that elsewhere it keeps the
  // window's own meaning.
  bool OnKeyPress(const GdkEventKey& event);

 private:
  void Zoom(ZoomStep step);
  void Print();
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::u16string keyName_;
  CFindBar findBar_;
  // Smooth scrolling reports fractions of a wheel notch; a step is taken per whole notch.
  double wheelDelta_ = 0;
};

}  // namespace wisplets
