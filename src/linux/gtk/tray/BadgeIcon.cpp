#include "linux/gtk/tray/BadgeIcon.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace wisplets {

GdkPixbuf* DrawBadgeIcon(GdkPixbuf* base, const std::string& text) {
  if (!base) return nullptr;
  constexpr int kSize = kBadgeIconSize;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  const int width = gdk_pixbuf_get_width(base);
  const int height = gdk_pixbuf_get_height(base);
  if (width > 0 && height > 0) {
    const double scale =
        std::min(static_cast<double>(kSize) / width, static_cast<double>(kSize) / height);
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, base, (kSize / scale - width) / 2,
                                (kSize / scale - height) / 2);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // Bold digits about 60 % of the icon high: at 16 pixels that is still a 9-pixel figure.
  // Wider texts ("99+") grow the patch to the left, up to the whole width, then shrink.
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  const double patchHeight = kSize * 0.62;
  double fontSize = patchHeight * 0.95;
  cairo_set_font_size(cr, fontSize);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double padding = 3;
  if (extents.x_advance + 2 * padding > kSize) {
    fontSize *= (kSize - 2 * padding) / extents.x_advance;
    cairo_set_font_size(cr, fontSize);
    cairo_text_extents(cr, text.c_str(), &extents);
  }
  const double patchWidth =
      std::max(patchHeight, std::min<double>(kSize, extents.x_advance + 2 * padding));
  const double left = kSize - patchWidth;
  const double top = kSize - patchHeight;
  const double radius = patchHeight / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, left + patchWidth - radius, top + radius, radius, -G_PI / 2, G_PI / 2);
  cairo_arc(cr, left + radius, top + radius, radius, G_PI / 2, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.86, 0.08, 0.08);
  cairo_fill_preserve(cr);
  // A thin light rim keeps the patch apart from a red or dark site icon.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, left + (patchWidth - extents.width) / 2 - extents.x_bearing,
                top + (patchHeight - extents.height) / 2 - extents.y_bearing);
  cairo_show_text(cr, text.c_str());
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  GdkPixbuf* result = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return result;
}

}  // namespace wisplets
