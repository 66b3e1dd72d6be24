// The program's own icon, for the windows, the tray and the manager's list.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace wisplets {

// The program's artwork beside the executable (<prefix>/bin and <prefix>/share/wisplets, the
// same in the build folder) at `size` x `size` pixels, else the icon theme's "wisplets", else a
// plain square in its colour, so that no tray or list shows an empty slot. A new reference.
GdkPixbuf* LoadProgramIcon(int size);

}  // namespace wisplets
