// The tray icon with an unread count drawn onto it: a red, white-lettered patch over the
// icon's lower right, sized so that the digits stay legible when a panel scales the icon down
// to 16 or 22 pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace wisplets {

// The side of the badged icon. Panels scale it to their own size.
inline constexpr int kBadgeIconSize = 32;

// A new kBadgeIconSize square image of `base` (scaled to fit) with `text` drawn on it (the
// caller owns it); null when `base` is null or cannot be drawn.
GdkPixbuf* DrawBadgeIcon(GdkPixbuf* base, const std::string& text);

}  // namespace wisplets
