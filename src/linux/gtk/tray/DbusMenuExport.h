// The window menu exported over D-Bus (com.canonical.dbusmenu, Debian's libdbusmenu-glib) for
// panels that draw a StatusNotifierItem's menu themselves (KDE Plasma, GNOME's AppIndicator
// extension, XFCE, waybar). The menu is built when the panel says it is about to show it, so
// that it reads as it does at that moment (the Control key, the page's entries).
#pragma once

#include <libdbusmenu-glib/server.h>

#include <functional>
#include <string>

#include "platform/TrayIcon.h"

namespace wisplets {

class CDbusMenuExport {
 public:
  // Exports the menu at `objectPath` on the session bus.
  explicit CDbusMenuExport(const std::string& objectPath);
  ~CDbusMenuExport();
  CDbusMenuExport(const CDbusMenuExport&) = delete;
  CDbusMenuExport& operator=(const CDbusMenuExport&) = delete;

  // Replaces the exported entries.
  void SetMenu(const TrayMenu& menu);
  const std::string& objectPath() const { return objectPath_; }

  // The panel is about to show the menu: returns the menu to export now.
  std::function<TrayMenu()> onAboutToShow;
  // The user chose an entry (called from the D-Bus handler: defer anything heavy).
  std::function<void(int command)> onCommand;

 private:
  void AppendItems(DbusmenuMenuitem* parent, const TrayMenu& menu);
  static gboolean OnAboutToShow(DbusmenuMenuitem*, gpointer self);
  static void OnItemActivated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

  std::string objectPath_;
  DbusmenuServer* server_ = nullptr;
  DbusmenuMenuitem* root_ = nullptr;
};

}  // namespace wisplets
