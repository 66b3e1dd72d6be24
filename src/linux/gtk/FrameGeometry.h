// Window geometry on X11: outer (frame) rectangles, the window manager's decorations and the
// monitors' work areas, in root window coordinates.
#pragma once

#include <gtk/gtk.h>

#include "model/Placement.h"

namespace wisplets {

// The window manager's frame around a client window.
struct Decorations {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The decorations last measured on any window of this process (the window manager gives every
// site window the same frame), or none before the first window is mapped.
Decorations LastDecorations();

// The mapped window's outer rectangle; false while it has no mapped GDK window. Also updates
// the decorations LastDecorations reports.
bool MeasureOuterRect(GtkWindow* window, Rect& outer);

// The work area of the monitor that shows most of `rect` (the primary one when none does).
GdkRectangle WorkAreaFor(const Rect& rect);

// Whether `rect` overlaps any monitor of the default display.
bool RectOnAnyMonitor(const Rect& rect);

inline int RectWidth(const Rect& rect) {
  return rect.right - rect.left;
}
inline int RectHeight(const Rect& rect) {
  return rect.bottom - rect.top;
}

}  // namespace wisplets
