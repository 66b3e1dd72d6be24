/*
 * Fills one pixbuf from the first source that works; a failed load leaves it null, which starts
 * the next.
 */
#include "linux/gtk/ProgramIcon.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/linux/ProgramFiles.h"

namespace wisplets {

GdkPixbuf* LoadProgramIcon(int size) {
  GdkPixbuf* pixbuf = nullptr;
  const std::string artwork = platform::ProgramShareFile("wisplets.svg");
  if (!artwork.empty())
    pixbuf = gdk_pixbuf_new_from_file_at_size(artwork.c_str(), size, size, nullptr);
  if (!pixbuf) {
    // Without the forced size the theme may return its nearest size instead.
    pixbuf = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "wisplets", size,
                                      GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  }
  if (!pixbuf) {
    pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    // Packed as RGBA: the last byte, ff, makes the square opaque.
    gdk_pixbuf_fill(pixbuf, 0x3a7bd5ff);
  }
  return pixbuf;
}

}  // namespace wisplets
