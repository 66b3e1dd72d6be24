// A site window's notification-area icon on Linux: a StatusNotifierItem with its menu exported
// over D-Bus wherever a watcher with a host runs, else an XEmbed tray icon; both are watched
// for, so that a panel that starts after the Wisplet gets the icon then. Menus the program
// draws itself (the XEmbed icon's, a panel's ContextMenu call, F10 at the window) are GTK menus.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/gtk/tray/LauncherEntry.h"
#include "linux/gtk/tray/TrayMenuGtk.h"
#include "platform/TrayIcon.h"

namespace wisplets {

class CDbusMenuExport;
class CStatusNotifierItem;
class CXEmbedTrayIcon;

class CTrayIconLinux : public IPlatformTrayIcon {
 public:
  // `window` gives the site window a menu opens at (null once it is gone).
  CTrayIconLinux(ITrayIconEvents& events, std::function<GtkWindow*()> window);
  ~CTrayIconLinux() override;
  CTrayIconLinux(const CTrayIconLinux&) = delete;
  CTrayIconLinux& operator=(const CTrayIconLinux&) = delete;

  bool Add(const std::u16string& tooltip, const IconImage& icon) override;
  bool SetTooltip(const std::u16string& tooltip) override;
  bool SetIcon(const IconImage& icon) override;
  void SetIdentity(const std::u16string& identity) override;
  void SetBadge(uint64_t count) override;
  void Remove() override;
  bool IsShown() const override { return shown_; }
  ControlKey ReadControlKey() const override;
  void ShowMenu(const TrayMenu& menu, MenuPlace place) override;
  void UpdateMenu(const TrayMenu& menu) override;

 private:
  // Offers the XEmbed icon only while no panel shows the item, and reports the change.
  void UpdateShown();
  // Hands a chosen command to the window once the current D-Bus or GTK handler is done.
  void PostCommand(int command);
  static gboolean OnPostedCommand(gpointer self);
  // Hands the icon, badged when there is a count, to the item and the XEmbed icon.
  void ShowIcon();

  ITrayIconEvents& events_;
  std::function<GtkWindow*()> window_;
  std::unique_ptr<CDbusMenuExport> menuExport_;
  std::unique_ptr<CStatusNotifierItem> item_;
  std::unique_ptr<CXEmbedTrayIcon> xembed_;
  CTrayMenuGtk menu_;
  CLauncherEntry launcherEntry_;
  GdkPixbuf* programIcon_ = nullptr;
  // The icon as last set, without a badge (null: the program's own), and the badge's text,
  // empty for none.
  IconImage baseIcon_;
  std::string badgeText_;
  bool shown_ = false;
  int postedCommand_ = 0;
  guint postSource_ = 0;
};

// Makes the icons of one site window.
class CTrayIconFactoryLinux : public ITrayIconFactory {
 public:
  explicit CTrayIconFactoryLinux(std::function<GtkWindow*()> window) : window_(std::move(window)) {}
  std::unique_ptr<IPlatformTrayIcon> CreateTrayIcon(ITrayIconEvents& events) override {
    return std::make_unique<CTrayIconLinux>(events, window_);
  }

 private:
  std::function<GtkWindow*()> window_;
};

}  // namespace wisplets
