// Window geometry as GDK measures it on X11: outer (frame) rectangles, the window manager's
// decorations and the monitors' work areas, in root window coordinates. The arithmetic on
// these is the core's (window/WindowGeometry.h).
#pragma once

#include <gtk/gtk.h>

#include "model/Placement.h"
#include "window/WindowGeometry.h"

namespace wisplets {

// The decorations last measured on any window of this process (the window manager gives every
// site window the same frame), or none before the first window is mapped.
Decorations LastDecorations();

// The mapped window's outer rectangle; false while it has no mapped GDK window. Also updates
// the decorations LastDecorations reports.
bool MeasureOuterRect(GtkWindow* window, Rect& outer);

// The work area of the monitor that shows most of `rect` (the primary one when none does).
Rect WorkAreaFor(const Rect& rect);

// Whether `rect` overlaps any monitor of the default display.
bool RectOnAnyMonitor(const Rect& rect);

}  // namespace wisplets
