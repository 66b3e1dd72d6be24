#include "linux/gtk/tray/StatusNotifierItem.h"

#include <cstring>
#include <vector>

#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

constexpr char kItemXml[] =
    "<node>"
    " <interface name='org.kde.StatusNotifierItem'>"
    "  <property name='Category' type='s' access='read'/>"
    "  <property name='Id' type='s' access='read'/>"
    "  <property name='Title' type='s' access='read'/>"
    "  <property name='Status' type='s' access='read'/>"
    "  <property name='WindowId' type='i' access='read'/>"
    "  <property name='IconName' type='s' access='read'/>"
    "  <property name='IconThemePath' type='s' access='read'/>"
    "  <property name='IconPixmap' type='a(iiay)' access='read'/>"
    "  <property name='OverlayIconName' type='s' access='read'/>"
    "  <property name='AttentionIconName' type='s' access='read'/>"
    "  <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "  <property name='ItemIsMenu' type='b' access='read'/>"
    "  <property name='Menu' type='o' access='read'/>"
    "  <method name='Activate'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='ContextMenu'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "   <arg name='orientation' type='s' direction='in'/></method>"
    "  <signal name='NewTitle'/>"
    "  <signal name='NewIcon'/>"
    "  <signal name='NewToolTip'/>"
    "  <signal name='NewStatus'><arg name='status' type='s'/></signal>"
    " </interface>"
    "</node>";

// One introspection of the item's interface for every item of the process; GDBus keeps
// references to it while objects are registered.
GDBusInterfaceInfo* ItemInterfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

bool Cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

CStatusNotifierItem::CStatusNotifierItem(const std::string& objectPath, const std::string& menuPath)
    : objectPath_(objectPath), menuPath_(menuPath) {
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection_) {
    Log(LogLevel::Debug, "no session bus for a notification-area item: %s",
        error ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {nullptr}};
  GDBusInterfaceInfo* info = ItemInterfaceInfo();
  if (info) {
    registrationId_ = g_dbus_connection_register_object(connection_, objectPath_.c_str(), info,
                                                        &vtable, this, nullptr, &error);
  }
  if (registrationId_ == 0) {
    Log(LogLevel::Warning, "cannot put a notification-area item on the session bus: %s",
        error ? error->message : "no interface");
    g_clear_error(&error);
    return;
  }
  cancellable_ = g_cancellable_new();
  signalId_ = g_dbus_connection_signal_subscribe(
      connection_, kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, OnWatcherSignal, this, nullptr);
  watchId_ =
      g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     OnWatcherAppeared, OnWatcherVanished, this, nullptr);
}

CStatusNotifierItem::~CStatusNotifierItem() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (watchId_ != 0) g_bus_unwatch_name(watchId_);
  if (connection_ && signalId_ != 0) g_dbus_connection_signal_unsubscribe(connection_, signalId_);
  // A watcher drops an item when the connection that registered it ends, which is the
  // process's, shared with the other Wisplets it hosts. So a closed Wisplet's item first says
  // it is passive, which panels do not show, and then answers no more calls.
  if (registered_) Emit("NewStatus", g_variant_new("(s)", "Passive"));
  if (connection_ && registrationId_ != 0) {
    g_dbus_connection_unregister_object(connection_, registrationId_);
  }
  if (pixbuf_) g_object_unref(pixbuf_);
  if (connection_) g_object_unref(connection_);
}

void CStatusNotifierItem::SetId(const std::string& id) {
  id_ = id;
}

void CStatusNotifierItem::SetToolTip(const std::string& text) {
  if (text == tooltip_) return;
  tooltip_ = text;
  Emit("NewToolTip");
  Emit("NewTitle");
}

void CStatusNotifierItem::SetPixbuf(GdkPixbuf* pixbuf) {
  if (pixbuf) g_object_ref(pixbuf);
  if (pixbuf_) g_object_unref(pixbuf_);
  pixbuf_ = pixbuf;
  Emit("NewIcon");
}

void CStatusNotifierItem::Emit(const char* signal, GVariant* parameters) {
  if (!connection_ || registrationId_ == 0) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, objectPath_.c_str(), kItemInterface, signal,
                                parameters, nullptr);
}

GVariant* CStatusNotifierItem::PixmapVariant() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (pixbuf_ && gdk_pixbuf_get_colorspace(pixbuf_) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf_) == 8) {
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf_, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    // ARGB32 in network byte order, not premultiplied: A, R, G, B for every pixel.
    std::vector<guint8> argb(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const guint8* row = pixels + static_cast<size_t>(y) * stride;
      guint8* out = argb.data() + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x) {
        out[x * 4 + 0] = row[x * 4 + 3];
        out[x * 4 + 1] = row[x * 4 + 0];
        out[x * 4 + 2] = row[x * 4 + 1];
        out[x * 4 + 3] = row[x * 4 + 2];
      }
    }
    g_object_unref(rgba);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&builder);
}

void CStatusNotifierItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* method, GVariant* parameters,
                                       GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<CStatusNotifierItem*>(self);
  int x = 0;
  int y = 0;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)"))) {
    g_variant_get(parameters, "(ii)", &x, &y);
  }
  // Answer first: what the call starts may end this item (a menu command, say).
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::strcmp(method, "Activate") == 0) {
    if (item->onActivate) item->onActivate(x, y);
  } else if (std::strcmp(method, "ContextMenu") == 0) {
    if (item->onContextMenu) item->onContextMenu(x, y);
  }
}

GVariant* CStatusNotifierItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar* property, GError** error,
                                             gpointer self) {
  auto* item = static_cast<CStatusNotifierItem*>(self);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(item->id_.empty() ? "wisplets" : item->id_.c_str());
  if (name == "Title") return g_variant_new_string(item->tooltip_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" ||
      name == "AttentionIconName") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") return item->PixmapVariant();
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", item->PixmapVariant(), item->tooltip_.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(item->menuPath_.c_str());
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

void CStatusNotifierItem::OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*,
                                            gpointer self) {
  auto* item = static_cast<CStatusNotifierItem*>(self);
  item->watcherPresent_ = true;
  item->CheckHost();
}

void CStatusNotifierItem::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* item = static_cast<CStatusNotifierItem*>(self);
  item->watcherPresent_ = false;
  item->SetRegistered(false);
}

void CStatusNotifierItem::OnWatcherSignal(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* signal, GVariant*,
                                          gpointer self) {
  auto* item = static_cast<CStatusNotifierItem*>(self);
  // A host came or went; another may still be there, so the watcher is asked again.
  if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0 ||
      std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
    item->CheckHost();
  }
}

void CStatusNotifierItem::CheckHost() {
  if (!watcherPresent_) return;
  g_dbus_connection_call(
      connection_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, OnHostProperty, this);
}

void CStatusNotifierItem::OnHostProperty(GObject* connection, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  if (Cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* item = static_cast<CStatusNotifierItem*>(self);
  bool host = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
  } else {
    Log(LogLevel::Debug, "the notification-area watcher did not say whether a host is there: %s",
        error ? error->message : "no reply");
  }
  g_clear_error(&error);
  if (!host) {
    item->SetRegistered(false);
    return;
  }
  if (item->registered_) return;
  g_dbus_connection_call(item->connection_, kWatcherName, kWatcherPath, kWatcherInterface,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->objectPath_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, item->cancellable_, OnRegisterReply, item);
}

void CStatusNotifierItem::OnRegisterReply(GObject* connection, GAsyncResult* result,
                                          gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  if (Cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* item = static_cast<CStatusNotifierItem*>(self);
  if (reply) {
    g_variant_unref(reply);
    item->SetRegistered(true);
  } else {
    Log(LogLevel::Warning, "the notification-area watcher refused the item: %s",
        error ? error->message : "no reply");
  }
  g_clear_error(&error);
}

void CStatusNotifierItem::SetRegistered(bool registered) {
  if (registered == registered_) return;
  registered_ = registered;
  if (onRegisteredChanged) onRegisteredChanged(registered);
}

}  // namespace wisplets
