#include "linux/gtk/tray/XEmbedTrayIcon.h"

namespace wisplets {

// GtkStatusIcon is deprecated in GTK 3 (XEmbed does not exist on Wayland), yet it is the one
// way into the X11 trays that many desktops still run. The warning is silenced here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

CXEmbedTrayIcon::CXEmbedTrayIcon() {
  // No title: it would name the icon's X window like a site window (the tooltip says which
  // Wisplet it is).
  icon_ = gtk_status_icon_new();
  gtk_status_icon_set_visible(icon_, FALSE);
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(OnEmbeddedNotify), this);
}

CXEmbedTrayIcon::~CXEmbedTrayIcon() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void CXEmbedTrayIcon::SetWanted(bool wanted) {
  gtk_status_icon_set_visible(icon_, wanted);
}

void CXEmbedTrayIcon::SetTooltip(const std::string& text) {
  gtk_status_icon_set_tooltip_text(icon_, text.c_str());
}

void CXEmbedTrayIcon::SetPixbuf(GdkPixbuf* pixbuf) {
  if (pixbuf) gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
}

bool CXEmbedTrayIcon::embedded() const {
  return gtk_status_icon_get_visible(icon_) && gtk_status_icon_is_embedded(icon_);
}

gboolean CXEmbedTrayIcon::OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* icon = static_cast<CXEmbedTrayIcon*>(self);
  // GDK reports the second press of a double click twice: as a press, and then as a double
  // click. Windows reports it once, as the double click, and the icon toggles once for each
  // press; so only the presses count here.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS && icon->onMouse) {
    icon->onMouse(TrayMouse::LeftPress, reinterpret_cast<GdkEvent*>(event));
  }
  // GTK's own handling would open the menu on the press; it opens on the release here.
  return TRUE;
}

gboolean CXEmbedTrayIcon::OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* icon = static_cast<CXEmbedTrayIcon*>(self);
  if (event->button == GDK_BUTTON_SECONDARY && icon->onMouse) {
    icon->onMouse(TrayMouse::RightRelease, reinterpret_cast<GdkEvent*>(event));
  }
  return TRUE;
}

void CXEmbedTrayIcon::OnPopupMenu(GtkStatusIcon*, guint, guint, gpointer self) {
  // Only the keyboard gets here (the menu key on a focused tray icon): the mouse is handled
  // above.
  auto* icon = static_cast<CXEmbedTrayIcon*>(self);
  if (icon->onMouse) icon->onMouse(TrayMouse::RightRelease, nullptr);
}

void CXEmbedTrayIcon::OnEmbeddedNotify(GObject*, GParamSpec*, gpointer self) {
  auto* icon = static_cast<CXEmbedTrayIcon*>(self);
  const bool now = icon->embedded();
  if (now == icon->wasEmbedded_) return;
  icon->wasEmbedded_ = now;
  if (icon->onEmbeddedChanged) icon->onEmbeddedChanged(now);
}

#pragma GCC diagnostic pop

}  // namespace wisplets
