// The icon in an XEmbed system tray (the X11 tray of trayer, stalonetray, XFCE's and older
// panels): GtkStatusIcon, which finds the tray through its manager selection on the screen,
// embeds when one appears later and again when it is restarted.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/TrayIcon.h"

namespace wisplets {

class CXEmbedTrayIcon {
 public:
  CXEmbedTrayIcon();
  ~CXEmbedTrayIcon();
  CXEmbedTrayIcon(const CXEmbedTrayIcon&) = delete;
  CXEmbedTrayIcon& operator=(const CXEmbedTrayIcon&) = delete;

  // Offers the icon to a tray (now and whenever one appears) or takes it back.
  void SetWanted(bool wanted);
  void SetTooltip(const std::string& text);
  void SetPixbuf(GdkPixbuf* pixbuf);
  // Whether a tray shows the icon now.
  bool embedded() const;

  // A click: a left press, or the release of the right button (the menu's).
  std::function<void(TrayMouse message, const GdkEvent* event)> onMouse;
  std::function<void(bool embedded)> onEmbeddedChanged;

 private:
  static gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void OnPopupMenu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void OnEmbeddedNotify(GObject*, GParamSpec*, gpointer self);

  GtkStatusIcon* icon_ = nullptr;
  bool wasEmbedded_ = false;
};

}  // namespace wisplets
