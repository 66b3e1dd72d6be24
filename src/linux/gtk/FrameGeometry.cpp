/*
 * Measures windows and monitors through GDK and converts the results to rectangles given by their
 * edges, which the shared geometry functions work on. MeasureOuterRect also remembers the
 * decorations it finds, for LastDecorations to return. The monitors are listed anew on each call,
 * so no stale layout is kept.
 */
#include "linux/gtk/FrameGeometry.h"

#include <optional>
#include <vector>

namespace wisplets {
namespace {

Decorations lastDecorations;

Rect FromGdk(const GdkRectangle& rect) {
  // An x of 100 and a width of 800 give a right edge of 900, the first column outside.
  return Rect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

// The monitors of the default display, in GDK's order, with their geometry.
std::vector<GdkMonitor*> Monitors(std::vector<Rect>& geometries) {
  std::vector<GdkMonitor*> monitors;
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    monitors.push_back(monitor);
    // Both lists grow together, so one index names the same monitor in each; WorkAreaFor relies on
    // that. The caller passes an empty list.
    geometries.push_back(FromGdk(geometry));
  }
  return monitors;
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
  const Rect client{x, y, x + gdk_window_get_width(gdkWindow),
                    y + gdk_window_get_height(gdkWindow)};
  outer = FromGdk(frame);
  // A window without a frame yet (not reparented by the window manager) measures nothing.
  if (const std::optional<Decorations> measured = DecorationsBetween(outer, client)) {
    lastDecorations = *measured;
  }
  return true;
}

Rect WorkAreaFor(const Rect& rect) {
  std::vector<Rect> geometries;
  const std::vector<GdkMonitor*> monitors = Monitors(geometries);
  GdkMonitor* best = nullptr;
  if (const std::optional<size_t> index = MonitorShowingMost(geometries, rect)) {
    best = monitors[*index];
  }
  GdkDisplay* display = gdk_display_get_default();
  // A display may have no primary monitor, hence the further fallback to the first one. With no
  // monitor at all the result is an empty rectangle at 0,0.
  if (!best && display) best = gdk_display_get_primary_monitor(display);
  if (!best && !monitors.empty()) best = monitors.front();
  GdkRectangle workArea{0, 0, 0, 0};
  if (best) gdk_monitor_get_workarea(best, &workArea);
  return FromGdk(workArea);
}

bool RectOnAnyMonitor(const Rect& rect) {
  std::vector<Rect> geometries;
  Monitors(geometries);
  return MonitorShowingMost(geometries, rect).has_value();
}

}  // namespace wisplets
