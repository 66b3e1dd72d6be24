// The icon as a StatusNotifierItem on the session bus (GDBus), the notification area of KDE
// Plasma, of GNOME with its AppIndicator extension, of XFCE, Cinnamon and waybar. The item is
// offered to the org.kde.StatusNotifierWatcher whenever one with a registered host (a panel that
// shows items) is on the bus, also one that starts or restarts later. Every item has an object
// path of its own on the process's connection, so that the Wisplets of one process each have
// theirs; the watcher is given that path.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <functional>
#include <string>

namespace wisplets {

class CStatusNotifierItem {
 public:
  // `menuPath`: the object path of the item's exported menu on the same connection.
  CStatusNotifierItem(const std::string& objectPath, const std::string& menuPath);
  ~CStatusNotifierItem();
  CStatusNotifierItem(const CStatusNotifierItem&) = delete;
  CStatusNotifierItem& operator=(const CStatusNotifierItem&) = delete;

  // Whether the item could be put on the bus at all (no session bus: false).
  bool exported() const { return registrationId_ != 0; }
  // Whether a watcher with a host has the item now.
  bool registered() const { return registered_; }

  void SetId(const std::string& id);
  void SetToolTip(const std::string& text);
  // Null: no pixmap.
  void SetPixbuf(GdkPixbuf* pixbuf);

  // Activate (the panel's left click) and ContextMenu (a panel that asks the item to show its
  // menu itself), with the screen position the panel gave.
  std::function<void(int x, int y)> onActivate;
  std::function<void(int x, int y)> onContextMenu;
  std::function<void(bool registered)> onRegisteredChanged;

 private:
  static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);
  static void OnWatcherAppeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                gpointer self);
  static void OnWatcherVanished(GDBusConnection*, const gchar* name, gpointer self);
  static void OnWatcherSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* signal, GVariant* parameters,
                              gpointer self);
  static void OnHostProperty(GObject* connection, GAsyncResult* result, gpointer self);
  static void OnRegisterReply(GObject* connection, GAsyncResult* result, gpointer self);

  // Asks the watcher whether a host is there, and registers when one is.
  void CheckHost();
  void SetRegistered(bool registered);
  void Emit(const char* signal, GVariant* parameters = nullptr);
  GVariant* PixmapVariant() const;

  std::string objectPath_;
  std::string menuPath_;
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint registrationId_ = 0;
  guint watchId_ = 0;
  guint signalId_ = 0;
  bool watcherPresent_ = false;
  bool registered_ = false;
  std::string id_;
  std::string tooltip_ = "Wisplets";
  GdkPixbuf* pixbuf_ = nullptr;
};

}  // namespace wisplets
