#include "linux/gtk/tray/LauncherEntry.h"

#include <limits>

#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
// Docks listen on every path; one per process is enough, as one process shows one Wisplet.
constexpr char kObjectPath[] = "/org/wisplets/LauncherEntry";

}  // namespace

CLauncherEntry::CLauncherEntry() {
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection_) {
    Log(LogLevel::Debug, "no session bus for the dock's count: %s",
        error ? error->message : "unknown");
    if (error) g_error_free(error);
  }
}

CLauncherEntry::~CLauncherEntry() {
  // A dock keeps a count until it is told otherwise or the sender leaves the bus; this
  // process's other windows share the connection, so the count is taken back here.
  if (sent_ && count_ != 0) {
    count_ = 0;
    Send();
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }
  if (connection_) g_object_unref(connection_);
}

void CLauncherEntry::SetEntryName(const std::string& name) {
  if (name == entryName_) return;
  entryName_ = name;
  if (count_ != 0) Send();
}

void CLauncherEntry::SetCount(uint64_t count) {
  if (count == count_) return;
  count_ = count;
  Send();
}

void CLauncherEntry::Send() {
  if (!connection_ || entryName_.empty()) return;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<gint64>::max());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(count_ > kMax ? kMax : count_)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count_ != 0));
  const std::string uri = "application://" + entryName_ + ".desktop";
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterface, "Update",
                                     g_variant_new("(sa{sv})", uri.c_str(), &properties), &error)) {
    Log(LogLevel::Debug, "cannot send the dock's count: %s", error->message);
    g_error_free(error);
    return;
  }
  sent_ = true;
}

}  // namespace wisplets
