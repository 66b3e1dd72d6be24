// The window menu drawn by GTK: a GtkMenu made from the portable menu model, opened at the
// pointer or at the window, handing the chosen command back once the menu has closed.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/TrayIcon.h"

namespace wisplets {

class CTrayMenuGtk {
 public:
  // `onCommand` runs on the UI thread after the menu has closed, with the chosen command.
  explicit CTrayMenuGtk(std::function<void(int)> onCommand) : onCommand_(std::move(onCommand)) {}
  // Closes a menu that is still open; a command not yet handed back is dropped.
  ~CTrayMenuGtk();
  CTrayMenuGtk(const CTrayMenuGtk&) = delete;
  CTrayMenuGtk& operator=(const CTrayMenuGtk&) = delete;

  // Opens `menu` (closing one still open). `window` is where MenuPlace::Window opens it; with
  // none, or for MenuPlace::Pointer, it opens at the pointer. `trigger` is the event that asked
  // for the menu, if there was one (it is copied).
  void Show(const TrayMenu& menu, MenuPlace place, GtkWindow* window, const GdkEvent* trigger);
  // Whether a menu is open.
  bool open() const { return menu_ != nullptr; }
  // The open menu (for tests and screenshots), or null.
  GtkMenu* widget() const { return menu_; }

 private:
  void Close();
  GtkWidget* BuildItems(const TrayMenu& menu);
  static void OnItemActivate(GtkMenuItem* item, gpointer self);
  static void OnDeactivate(GtkMenuShell*, gpointer self);
  static gboolean OnDeliver(gpointer self);

  std::function<void(int)> onCommand_;
  GtkMenu* menu_ = nullptr;
  int chosen_ = 0;
  guint deliverSource_ = 0;
};

}  // namespace wisplets
