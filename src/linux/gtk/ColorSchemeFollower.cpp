#include "linux/gtk/ColorSchemeFollower.h"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr char kPreferDark[] = "gtk-application-prefer-dark-theme";
// A portal that is being started may take a moment; one that never answers must not keep a
// call open for ever.
constexpr int kReadTimeoutMs = 5000;

// The portal's values: 0 no preference, 1 dark, 2 light.
enum class Scheme : guint32 { NoPreference = 0, Dark = 1, Light = 2 };

}  // namespace

CColorSchemeFollower::CColorSchemeFollower() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) g_object_get(settings, kPreferDark, &gtkPrefersDark_, nullptr);
  cancel_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, cancel_, OnBus, this);
}

CColorSchemeFollower::~CColorSchemeFollower() {
  g_cancellable_cancel(cancel_);
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  if (bus_) g_object_unref(bus_);
  g_object_unref(cancel_);
}

void CColorSchemeFollower::OnBus(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Cancelled: `self` is gone. Otherwise there is no session bus, and GTK's setting stays.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      Log(LogLevel::Debug, "no session bus for the colour scheme: %s", error->message);
    g_error_free(error);
    return;
  }
  auto* follower = static_cast<CColorSchemeFollower*>(self);
  follower->bus_ = bus;
  follower->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
      OnSettingChanged, follower, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, follower->cancel_, OnRead,
                         follower);
}

void CColorSchemeFollower::OnRead(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    // No portal, or one without the setting: GTK's own setting stays in force.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      Log(LogLevel::Debug, "the settings portal gave no colour scheme: %s", error->message);
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  static_cast<CColorSchemeFollower*>(self)->Apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void CColorSchemeFollower::OnSettingChanged(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar*, GVariant* parameters,
                                            gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0)
    static_cast<CColorSchemeFollower*>(self)->Apply(value);
  g_variant_unref(value);
}

void CColorSchemeFollower::Apply(GVariant* value) {
  // Earlier portals wrap the value in a second variant.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  const bool known = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32);
  const guint32 scheme = known ? g_variant_get_uint32(inner) : 0;
  g_variant_unref(inner);
  if (!known) return;
  gboolean dark = gtkPrefersDark_;
  if (scheme == static_cast<guint32>(Scheme::Dark)) dark = TRUE;
  if (scheme == static_cast<guint32>(Scheme::Light)) dark = FALSE;
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) g_object_set(settings, kPreferDark, dark, nullptr);
}

}  // namespace wisplets
