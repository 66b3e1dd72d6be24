#include "linux/gtk/FrameGeometry.h"

#include <algorithm>

namespace wisplets {
namespace {

Decorations lastDecorations;

GdkRectangle ToGdk(const Rect& rect) {
  return GdkRectangle{rect.left, rect.top, std::max(0, RectWidth(rect)),
                      std::max(0, RectHeight(rect))};
}

int OverlapArea(const GdkRectangle& a, const GdkRectangle& b) {
  GdkRectangle overlap;
  if (!gdk_rectangle_intersect(&a, &b, &overlap)) return 0;
  return overlap.width * overlap.height;
}

}  // namespace

Decorations LastDecorations() {
  return lastDecorations;
}

bool MeasureOuterRect(GtkWindow* window, Rect& outer) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdkWindow, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  const int width = gdk_window_get_width(gdkWindow);
  const int height = gdk_window_get_height(gdkWindow);
  Decorations measured;
  measured.left = x - frame.x;
  measured.top = y - frame.y;
  measured.right = frame.x + frame.width - (x + width);
  measured.bottom = frame.y + frame.height - (y + height);
  // A window without a frame yet (not reparented by the window manager) measures nothing.
  if (measured.left >= 0 && measured.top >= 0 && measured.right >= 0 && measured.bottom >= 0 &&
      (measured.left || measured.top || measured.right || measured.bottom)) {
    lastDecorations = measured;
  }
  outer = Rect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
  return true;
}

GdkRectangle WorkAreaFor(const Rect& rect) {
  GdkDisplay* display = gdk_display_get_default();
  const GdkRectangle target = ToGdk(rect);
  GdkMonitor* best = nullptr;
  int bestArea = 0;
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    const int area = OverlapArea(geometry, target);
    if (area > bestArea) {
      best = monitor;
      bestArea = area;
    }
  }
  if (!best && display) best = gdk_display_get_primary_monitor(display);
  if (!best && count > 0) best = gdk_display_get_monitor(display, 0);
  GdkRectangle workArea{0, 0, 0, 0};
  if (best) gdk_monitor_get_workarea(best, &workArea);
  return workArea;
}

bool RectOnAnyMonitor(const Rect& rect) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  const GdkRectangle target = ToGdk(rect);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
    if (OverlapArea(geometry, target) > 0) return true;
  }
  return false;
}

}  // namespace wisplets
